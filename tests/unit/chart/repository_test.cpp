#include "chart/providers/git/repository.h"

#include <gtest/gtest.h>

#include "chart/errors/branch_not_found_error.h"
#include "chart/errors/chart_errors.h"
#include "chart/providers/git/clone_credentials.h"
#include "chart_test_support.h"
#include "shared/exec/real_command_executor.h"
#include "support/fake_executor.h"
#include "support/output_capture.h"

namespace nimbrel::chart {
namespace {

namespace fs = std::filesystem;
using shared::exec::ExecuteOptions;
using testing::FakeExecutor;
using testing::FakeReply;
using testing::TempDir;

// A bare repository in the test's directory whose "main" branch holds the
// app-of-apps chart, as the real chart repositories do.
class ChartRepository {
 public:
  explicit ChartRepository(const fs::path& root) : bare_(root / "charts.git"), work_(root / "work") {
    testing::WriteFile(work_ / "manifests/app-of-apps/Chart.yaml", "apiVersion: v2\nname: app-of-apps\n");
    git({"init", "--quiet", "--initial-branch=main", work_.string()});
    git({"-C", work_.string(), "add", "."});
    git({"-C", work_.string(), "-c", "user.name=Test", "-c", "user.email=test@example.invalid", "commit", "--quiet",
         "-m", "chart"});
    git({"clone", "--quiet", "--bare", work_.string(), bare_.string()});
  }
  [[nodiscard]] std::string address() const { return "file://" + bare_.string(); }

 private:
  void git(std::vector<std::string> args) {
    ExecuteOptions options{"git", std::move(args), {}, {{"GIT_CONFIG_GLOBAL", "/dev/null"}}, shared::Duration{0}};
    auto run = executor_->ExecuteWithOptions(shared::Context::Background(), options);
    ASSERT_TRUE(run.ok()) << run.status.error().message() << run.result.Stderr;
  }
  std::shared_ptr<shared::exec::CommandExecutor> executor_ = shared::exec::NewRealCommandExecutor(false, false);
  fs::path bare_;
  fs::path work_;
};

AppOfAppsConfig Source(const std::string& repo, const std::string& branch) {
  AppOfAppsConfig app = NewAppOfAppsConfig();
  app.GitHubRepo = repo;
  app.GitHubBranch = branch;
  return app;
}

class RepositoryTest : public ::testing::Test {
 protected:
  TempDir tmp_;
  TempDir clones_;
  ChartRepository charts_{tmp_.path()};
  Repository repo_{shared::exec::NewRealCommandExecutor(false, false), Repository::Options{clones_.path()}};
};

TEST_F(RepositoryTest, ClonesTheBranchAndFindsTheChart) {
  auto clone = repo_.CloneChartRepository(shared::Context::Background(), Source(charts_.address(), "main"));
  ASSERT_TRUE(clone) << clone.error().message();
  EXPECT_EQ(fs::path(clone->TempDir).parent_path(), clones_.path());
  EXPECT_EQ(fs::path(clone->TempDir).filename().string().rfind("nimbrel-chart-", 0), 0u);
  EXPECT_EQ(clone->ChartPath, clone->TempDir + "/manifests/app-of-apps");
  EXPECT_TRUE(fs::exists(fs::path(clone->ChartPath) / "Chart.yaml"));

  repo_.Cleanup(clone->TempDir);
  EXPECT_FALSE(fs::exists(clone->TempDir));
  repo_.Cleanup("");  // nothing to do
}

TEST_F(RepositoryTest, MissingBranchIsReportedWithItsName) {
  auto clone = repo_.CloneChartRepository(shared::Context::Background(), Source(charts_.address(), "feature-x"));
  ASSERT_FALSE(clone);
  const auto* missing = shared::kind_of<BranchNotFoundError>(clone.error());
  ASSERT_NE(missing, nullptr) << clone.error().message();
  EXPECT_EQ(missing->Branch, "feature-x");
  EXPECT_EQ(clone.error().message(),
            "branch 'feature-x' does not exist in repository. Please check if the branch name is correct or use "
            "'main' branch");
  EXPECT_EQ(testing::CountEntries(clones_.path(), "nimbrel-chart-"), 0);
}

TEST_F(RepositoryTest, MissingChartPathRemovesTheClone) {
  AppOfAppsConfig app = Source(charts_.address(), "main");
  app.ChartPath = "charts/elsewhere";
  auto clone = repo_.CloneChartRepository(shared::Context::Background(), app);
  ASSERT_FALSE(clone);
  EXPECT_EQ(clone.error().message(), "chart path 'charts/elsewhere' does not exist in repository");
  EXPECT_NE(shared::kind_of<ErrChartPathMissing>(clone.error()), nullptr);
  EXPECT_EQ(testing::CountEntries(clones_.path(), "nimbrel-chart-"), 0);
}

TEST_F(RepositoryTest, OtherFailuresCarryGitOutputWithoutTheToken) {
  const std::string repo = "https://x-access-token:ghp_s3cr3t@example.invalid/org/charts.git";
  auto fake = std::make_shared<FakeExecutor>();
  fake->On("git clone", {128, "", "fatal: unable to access '" + repo + "/': Could not resolve host"});
  Repository repository(fake, Repository::Options{clones_.path()});
  auto clone = repository.CloneChartRepository(shared::Context::Background(), Source(repo, "main"));
  ASSERT_FALSE(clone);
  const std::string& text = clone.error().message();
  EXPECT_EQ(text.rfind("failed to clone repository: ", 0), 0u) << text;
  EXPECT_NE(text.find("\nGit output: fatal: unable to access 'https://***@example.invalid/org/charts.git/'"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("ghp_s3cr3t", text.find("Git output")), std::string::npos) << text;
  // The token reaches git through its environment, not its command line.
  const auto calls = fake->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Args,
            (std::vector<std::string>{"clone", "--depth", "1", "--single-branch", "--no-tags", "--branch", "main",
                                      "https://example.invalid/org/charts.git", calls[0].Args.back()}));
  EXPECT_EQ(calls[0].Env.at("GIT_CONFIG_VALUE_0"), "Authorization: Basic eC1hY2Nlc3MtdG9rZW46Z2hwX3MzY3IzdA==");
  EXPECT_EQ(testing::CountEntries(clones_.path(), "nimbrel-chart-"), 0);

  auto silent = std::make_shared<FakeExecutor>();
  silent->On("git clone", {1, "", ""});
  Repository quiet(silent, Repository::Options{clones_.path()});
  clone = quiet.CloneChartRepository(shared::Context::Background(), Source(repo, "main"));
  ASSERT_FALSE(clone);
  EXPECT_EQ(clone.error().message().find("Git output"), std::string::npos);
}

// A repository that does not answer ends the clone at the network's limit,
// named, instead of holding the installation until its deadline.
TEST_F(RepositoryTest, HungCloneIsEndedAtTheNetworkLimit) {
  auto fake = std::make_shared<FakeExecutor>();
  FakeReply hung;
  hung.hangs = true;
  fake->On("git clone", hung);
  Repository repository(fake, Repository::Options{clones_.path()});
  auto clone = repository.CloneChartRepository(shared::Context::Background(), Source(charts_.address(), "main"));
  ASSERT_FALSE(clone);
  EXPECT_EQ(shared::EndingOf(clone.error()), shared::Ending::kTimeLimit);
  EXPECT_NE(clone.error().message().find("git clone did not answer within 5m0s"), std::string::npos)
      << clone.error().message();
  EXPECT_EQ(fake->Limits(), std::vector<shared::exec::TimeLimit>{shared::exec::TimeLimit::kNetwork});
  EXPECT_EQ(testing::CountEntries(clones_.path(), "nimbrel-chart-"), 0);
}

// Real tokens and passwords can hold any of these; none of them may split the
// token or let it show, wherever git echoes it.
TEST_F(RepositoryTest, TokenWithAddressCharactersStaysOffCommandLineAndOutOfErrors) {
  const std::string token = "a/b#c?d@e:f%2Fg h";
  const std::string address = "https://example.invalid/org/charts.git";
  auto fake = std::make_shared<FakeExecutor>();
  fake->On("git clone", {128, "", "fatal: unable to access 'https://x-access-token:" + token +
                                      "@example.invalid/org/charts.git/': bad token " + token + "\n"});
  Repository repository(fake, Repository::Options{clones_.path()});
  AppOfAppsConfig app = Source(address, "main");
  app.RepositoryToken = token;
  auto clone = repository.CloneChartRepository(shared::Context::Background(), app);
  ASSERT_FALSE(clone);
  const std::string& text = clone.error().message();
  EXPECT_NE(text.find("\nGit output: fatal: unable to access"), std::string::npos) << text;
  EXPECT_EQ(text.find(token), std::string::npos) << text;
  EXPECT_EQ(text.find("a/b#c"), std::string::npos) << text;

  const auto calls = fake->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Args[calls[0].Args.size() - 2], address);
  for (const auto& arg : calls[0].Args) EXPECT_EQ(arg.find("a/b"), std::string::npos) << arg;
  EXPECT_EQ(calls[0].Env.at("GIT_CONFIG_VALUE_0"),
            "Authorization: Basic eC1hY2Nlc3MtdG9rZW46YS9iI2M/ZEBlOmYlMkZnIGg=");
}

TEST_F(RepositoryTest, SourcesThatReadAsOptionsAreRefused) {
  auto fake = std::make_shared<FakeExecutor>();
  Repository repository(fake, Repository::Options{clones_.path()});
  for (const auto& [repo, branch] : std::vector<std::pair<std::string, std::string>>{
           {"--upload-pack=touch /tmp/x", "main"}, {charts_.address(), "--help"}, {"", "main"}}) {
    auto clone = repository.CloneChartRepository(shared::Context::Background(), Source(repo, branch));
    ASSERT_FALSE(clone) << repo << " " << branch;
    EXPECT_NE(shared::kind_of<ValidationError>(clone.error()), nullptr);
  }
  EXPECT_TRUE(fake->Lines().empty());
  EXPECT_EQ(testing::CountEntries(clones_.path(), "nimbrel-chart-"), 0);
}

TEST_F(RepositoryTest, DryRunSkipsTheChartCheck) {
  Repository dry(shared::exec::NewRealCommandExecutor(true, false), Repository::Options{clones_.path()});
  auto clone =
      dry.CloneChartRepository(shared::Context::Background(), Source(charts_.address(), "main"), CloneOptions{true});
  ASSERT_TRUE(clone) << clone.error().message();
  EXPECT_EQ(clone->ChartPath, clone->TempDir + "/manifests/app-of-apps");
  EXPECT_FALSE(fs::exists(clone->ChartPath));
  dry.Cleanup(clone->TempDir);
}

TEST_F(RepositoryTest, CleanupFailureIsOnlyAWarning) {
  // A path through a regular file cannot be removed, whoever runs the test.
  const fs::path file = clones_ / "plain-file";
  testing::WriteFile(file, "x");
  const std::string dir = (file / "clone").string();
  testing::OutputCapture out;
  repo_.Cleanup(dir);
  EXPECT_EQ(out.text().rfind("Warning: failed to cleanup temporary directory " + dir + ": ", 0), 0u) << out.text();
  EXPECT_TRUE(out.text().ends_with("not a directory\n")) << out.text();
}

struct CredentialsCase {
  const char* name;
  const char* address;
  const char* token;
  const char* stripped;
  const char* header;  // nullptr: no environment
};

class CloneSourceTest : public ::testing::TestWithParam<CredentialsCase> {};

TEST_P(CloneSourceTest, CredentialsReachGitOnlyAsAHeader) {
  const CloneSource source = CloneSourceFor(GetParam().address, GetParam().token);
  EXPECT_EQ(source.Address, GetParam().stripped);
  if (GetParam().header == nullptr) {
    EXPECT_TRUE(source.Env.empty());
    return;
  }
  EXPECT_EQ(source.Env.at("GIT_CONFIG_COUNT"), "1");
  EXPECT_EQ(source.Env.at("GIT_CONFIG_KEY_0"), "http.extraHeader");
  EXPECT_EQ(source.Env.at("GIT_CONFIG_VALUE_0"), std::string("Authorization: Basic ") + GetParam().header);
  EXPECT_EQ(source.Env.at("GIT_TERMINAL_PROMPT"), "0");
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, CloneSourceTest,
    ::testing::Values(
        CredentialsCase{"Plain", "https://example.com/org/charts.git", "", "https://example.com/org/charts.git",
                        nullptr},
        CredentialsCase{"AccessToken", "https://x-access-token:ghp_s3cr3t@example.com/org/charts.git", "",
                        "https://example.com/org/charts.git", "eC1hY2Nlc3MtdG9rZW46Z2hwX3MzY3IzdA=="},
        CredentialsCase{"PercentEncoded", "https://user:p%40ss%20word@example.com/charts", "",
                        "https://example.com/charts", "dXNlcjpwQHNzIHdvcmQ="},
        CredentialsCase{"TokenOnly", "https://tok@example.com", "", "https://example.com", "dG9rOg=="},
        CredentialsCase{"AtInPathOnly", "https://example.com/org/charts@v1", "", "https://example.com/org/charts@v1",
                        nullptr},
        CredentialsCase{"ScpStyle", "git@example.com:org/charts.git", "", "git@example.com:org/charts.git", nullptr},
        CredentialsCase{"LocalPath", "/srv/charts.git", "", "/srv/charts.git", nullptr},
        // A token is never read as part of an address, whatever it holds.
        CredentialsCase{"TokenWithAddressCharacters", "https://example.com/org/charts.git", "a/b#c?d@e:f%2Fg h",
                        "https://example.com/org/charts.git", "eC1hY2Nlc3MtdG9rZW46YS9iI2M/ZEBlOmYlMkZnIGg="},
        CredentialsCase{"TokenBeatsTypedCredentials", "https://someone:old-s3cr3t@example.com/charts",
                        "new-s3cr3t", "https://example.com/charts", "eC1hY2Nlc3MtdG9rZW46bmV3LXMzY3IzdA=="}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace nimbrel::chart
