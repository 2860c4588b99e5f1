// The Skaffold development loop with its programs replaced: the development
// values file, the skaffold arguments and retries, the cluster choice and
// the time-limited chart phase.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "config/values_tree.h"
#include "config/yaml_reader.h"
#include "dev/models/dev_errors.h"
#include "dev/services/scaffold/dev_chart_provider.h"
#include "dev/services/scaffold/scaffold_service.h"
#include "shared/error/outcome.h"
#include "support/fake_executor.h"
#include "support/output_capture.h"
#include "support/param_names.h"
#include "unit/dev/dev_test_support.h"

namespace nimbrel::dev::scaffold {
namespace {

namespace fs = std::filesystem;
using shared::exec::ExecuteOptions;
using testing::FakeExecutor;
using testing::FakeReply;
using testing::OutputCapture;
using testing::Reply;
using Strings = std::vector<std::string>;

// A temporary working directory for the test's duration.
class InTempDir {
 public:
  // Makes the directory and enters it; tests then use relative paths such as helm-values.yaml. The
  // working directory belongs to the whole process, so two of these must not overlap in different
  // threads.
  InTempDir() {
    // The process id keeps test programs running side by side apart, and the counter separates the
    // directories made within one of them.
    dir_ = fs::temp_directory_path() / ("scaffold-test-" + std::to_string(::getpid()) + "-" + std::to_string(++count_));
    fs::create_directories(dir_);
    previous_ = fs::current_path();
    fs::current_path(dir_);
  }
  ~InTempDir() {
    // Leaves the directory before deleting it, so the process is not left in one that no longer
    // exists.
    fs::current_path(previous_);
    std::error_code ec;
    // The error_code overload reports a failed removal in ec rather than throwing, which in a
    // destructor would end the program.
    fs::remove_all(dir_, ec);
  }
  InTempDir(const InTempDir&) = delete;
  InTempDir& operator=(const InTempDir&) = delete;
  [[nodiscard]] const fs::path& path() const { return dir_; }

 private:
  static inline int count_ = 0;
  fs::path dir_;
  fs::path previous_;
};

// The temporary stream closes at the end of the statement, so the text is in the file when the
// caller goes on. Missing parent directories are not made.
void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// ---- CreateDevHelmValuesFile ----

struct ValuesCase {
  std::string name;
  std::string existing;  // helm-values.yaml before; "<none>": absent
  std::string base_name;  // --helm-values as given; empty: none
  std::string base;       // content written to base_name when it is not the output
  // Expected top-level keys and their scalar (or "{}" for a mapping) after.
  std::vector<std::pair<std::string, std::string>> want;
  std::string want_error;  // prefix; empty: success
};

class DevValuesTest : public ::testing::TestWithParam<ValuesCase> {};

// Runs one table row: sets up the files, calls CreateDevHelmValuesFile, then either matches the
// start of the error or reads the written file back through the YAML parser.
TEST_P(DevValuesTest, WritesAutoSyncOffAndMergesTheBase) {
  const ValuesCase& c = GetParam();
  InTempDir tmp;
  if (c.existing != "<none>") WriteText("helm-values.yaml", c.existing);
  // A base name without content is left unwritten. MissingBase uses that to name an absent file,
  // and BaseIsTheOutputAsDotPath to name the file written just above.
  if (!c.base_name.empty() && !c.base.empty()) WriteText(c.base_name, c.base);
  Provider provider(ChartProviderOptions{});
  auto created = provider.CreateDevHelmValuesFile(c.base_name, "helm-values.yaml");
  if (!c.want_error.empty()) {
    ASSERT_FALSE(created);
    // Searching backwards from position 0 can match at the start alone, so this tests for a
    // prefix; the path or parser text after it is free to vary.
    EXPECT_EQ(created.error().message().rfind(c.want_error, 0), 0U) << created.error().message();
    return;
  }
  ASSERT_TRUE(created) << created.error().message();
  // The mode must be 0644: the owner writes, everyone reads. Masking with perms::all drops the
  // set-id and sticky bits from the comparison.
  EXPECT_EQ(fs::status(tmp.path() / "helm-values.yaml").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  auto tree = config::ParseYaml(ReadText("helm-values.yaml"));
  ASSERT_TRUE(tree) << tree.error().message();
  const config::Value* global = tree->FindMapping("global");
  ASSERT_NE(global, nullptr);
  ASSERT_NE(global->Find("autoSync"), nullptr);
  EXPECT_EQ(global->Find("autoSync")->scalar(), "false");
  // Both false and a quoted "false" would pass the scalar check. Helm templates treat a non-empty
  // string as true, so it has to be the boolean.
  EXPECT_FALSE(global->Find("autoSync")->IsText());
  for (const auto& [key, value] : c.want) {
    const config::Value* found = tree->Find(key);
    ASSERT_NE(found, nullptr) << key;
    EXPECT_EQ(found->IsMapping() ? "{}" : found->scalar(), value) << key;
  }
}

// BaseReplacesWholeTopLevelKeys shows the precedence: domain is in both files and the base wins,
// keep survives from the existing file, and extra is added. An existing file that cannot be parsed
// is dropped without an error, while a broken or missing base is one.
INSTANTIATE_TEST_SUITE_P(
    Table, DevValuesTest,
    ::testing::Values(
        ValuesCase{"NothingYet", "<none>", "", "", {}, ""},
        ValuesCase{"KeepsExistingKeys", "domain: example.test\nglobal:\n    tenant: acme\n", "", "",
                   {{"domain", "example.test"}, {"global", "{}"}}, ""},
        ValuesCase{"BaseReplacesWholeTopLevelKeys", "domain: old.test\nkeep: 1\n", "base.yaml",
                   "domain: new.test\nextra: yes\n", {{"domain", "new.test"}, {"keep", "1"}, {"extra", "yes"}}, ""},
        // The same file written two ways is not merged into itself.
        ValuesCase{"BaseIsTheOutputAsDotPath", "domain: same.test\n", "./helm-values.yaml", "",
                   {{"domain", "same.test"}}, ""},
        ValuesCase{"UnreadableExistingIsReplaced", "a: [unclosed\n", "base.yaml", "from: base\n",
                   {{"from", "base"}}, ""},
        ValuesCase{"MissingBase", "<none>", "absent.yaml", "", {}, "helm values file not found: "},
        ValuesCase{"BrokenBase", "<none>", "base.yaml", "a: [unclosed\n", {}, "failed to parse base helm values: "}),
    testing::NameFrom(&ValuesCase::name));

// The output named by its absolute path (the table cannot know the
// temporary directory); the existing global section keeps its other keys.
TEST(DevValuesFile, AbsoluteBaseNamingTheOutputIsNotMerged) {
  InTempDir tmp;
  // autoSync starts as true so the test can see it turned off, and tenant shows that the rest of
  // global is left alone.
  WriteText("helm-values.yaml", "domain: same.test\nglobal:\n    autoSync: true\n    tenant: acme\n");
  Provider provider(ChartProviderOptions{});
  ASSERT_TRUE(provider.CreateDevHelmValuesFile((tmp.path() / "helm-values.yaml").string(), "helm-values.yaml"));
  auto tree = config::ParseYaml(ReadText("helm-values.yaml"));
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->Find("domain")->scalar(), "same.test");
  EXPECT_EQ(tree->FindMapping("global")->Find("autoSync")->scalar(), "false");
  EXPECT_EQ(tree->FindMapping("global")->Find("tenant")->scalar(), "acme");
}

// A helm-values.yaml kept elsewhere and linked in stays a link: the file at
// the end of the links is replaced.
TEST(DevValuesFile, LinkedValuesFileKeepsItsLink) {
  InTempDir tmp;
  fs::create_directories("dotfiles/nimbrel");
  WriteText("dotfiles/nimbrel/values.yaml", "domain: linked.test\n");
  fs::create_symlink("nimbrel/values.yaml", "dotfiles/current.yaml");  // relative to its own directory
  // The chain is helm-values.yaml, dotfiles/current.yaml, dotfiles/nimbrel/values.yaml. Its second
  // step must be resolved from dotfiles; from the working directory it would give
  // nimbrel/values.yaml, which does not exist.
  fs::create_symlink(tmp.path() / "dotfiles/current.yaml", "helm-values.yaml");
  Provider provider(ChartProviderOptions{});
  ASSERT_TRUE(provider.CreateDevHelmValuesFile("", "helm-values.yaml"));
  // Writing a new file over the link's own name would turn it into a plain file and cut it off
  // from dotfiles.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status("helm-values.yaml")));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status("dotfiles/current.yaml")));
  auto tree = config::ParseYaml(ReadText("dotfiles/nimbrel/values.yaml"));
  ASSERT_TRUE(tree);
  // The text at the end of the chain was read before it was replaced, so its domain key is still
  // there.
  EXPECT_EQ(tree->Find("domain")->scalar(), "linked.test");
  EXPECT_EQ(tree->FindMapping("global")->Find("autoSync")->scalar(), "false");
  EXPECT_EQ(fs::directory_iterator("dotfiles/nimbrel")->path().filename(), "values.yaml") << "no file left beside it";

  // A link to a file not made yet makes it; a loop is refused.
  fs::remove("helm-values.yaml");
  // later.yaml does not exist, so the link dangles until the write creates its target.
  fs::create_symlink("later.yaml", "helm-values.yaml");
  ASSERT_TRUE(provider.CreateDevHelmValuesFile("", "helm-values.yaml"));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status("helm-values.yaml")));
  EXPECT_NE(ReadText("later.yaml").find("autoSync: false"), std::string::npos);
  fs::remove("helm-values.yaml");
  fs::create_symlink("helm-values.yaml", "helm-values.yaml");
  auto looped = provider.CreateDevHelmValuesFile("", "helm-values.yaml");
  ASSERT_FALSE(looped);
  EXPECT_EQ(looped.error().message(), "failed to write helm values: open helm-values.yaml: too many levels of symbolic links");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status("helm-values.yaml")));
}

TEST(DevValuesFile, SamePathComparesFilesNotTexts) {
  InTempDir tmp;
  WriteText("a.yaml", "x: 1\n");
  EXPECT_TRUE(SamePath("./a.yaml", "a.yaml"));
  EXPECT_TRUE(SamePath((tmp.path() / "a.yaml").string(), "a.yaml"));
  // sub is absent too, so the path cannot be resolved on disk; dropping sub/.. from the text is
  // what makes the two equal.
  EXPECT_TRUE(SamePath("sub/../b.yaml", "b.yaml")) << "absent files compare by normalised path";
  EXPECT_FALSE(SamePath("a.yaml", "b.yaml"));
}

// ---- the workflow ----

ui::ServiceSelection Api() { return {"api", "services/api/skaffold.yaml", "services/api"}; }

// Starts with an empty list. Tests that name dev1 still succeed, so a named cluster need not be in
// the listing.
struct FakeLister final : cluster::ClusterLister {
  std::vector<cluster::ClusterInfo> clusters;
  shared::Result<std::vector<cluster::ClusterInfo>> ListClusters() override { return clusters; }
};

// Joins a fake executor, an empty cluster list and a fixed service choice. A test calls Options(),
// adjusts the result, hands it to NewService and runs the workflow, then reads what was run
// through Runs(), Dirs() and OtherLines().
class WorkflowTest : public ::testing::Test {
 protected:
  // Each call adds another skaffold rule to the current exec_, so a test that wants its own reply
  // for skaffold sets that rule before calling this.
  ScaffoldOptions Options() {
    ScaffoldOptions options;
    options.Executor = exec_;
    options.Clusters = &lister_;
    options.PickService = [] { return shared::Result<ui::ServiceSelection>(Api()); };
    // The lambda reads statuses_ and before_skaffold_ through this when skaffold is run, so a test
    // may set them before or after calling Options().
    exec_->OnCall("skaffold dev", [this](const ExecuteOptions& run) {
      if (before_skaffold_) before_skaffold_();
      EXPECT_TRUE(run.Attached) << "skaffold talks to the user on the terminal";
      // Each run takes the next status off the front: {1, 2, 0} gives two failures and then a
      // success, and runs beyond the list succeed.
      const int status = statuses_.empty() ? 0 : statuses_.front();
      if (!statuses_.empty()) statuses_.erase(statuses_.begin());
      return Reply(status);
    });
    options.RetryPause = std::chrono::milliseconds(0);
    options.SettlePause = std::chrono::milliseconds(0);
    return options;
  }

  // Flags that leave out the chart phase. An empty namespace makes the workflow look it up with
  // kubectl.
  static ScaffoldFlags Skip(std::string namespace_name = "dev") {
    ScaffoldFlags flags;
    flags.SkipBootstrap = true;
    flags.Namespace = std::move(namespace_name);
    return flags;
  }

  // The skaffold runs: their arguments and working directories.
  [[nodiscard]] std::vector<Strings> Runs() const {
    std::vector<Strings> runs;
    for (const auto& call : exec_->Calls()) {
      if (call.Command == "skaffold") runs.push_back(call.Args);
    }
    return runs;
  }
  [[nodiscard]] Strings Dirs() const {
    Strings dirs;
    for (const auto& call : exec_->Calls()) {
      if (call.Command == "skaffold") dirs.push_back(call.Dir);
    }
    return dirs;
  }
  [[nodiscard]] std::vector<std::string> OtherLines() const {
    std::vector<std::string> lines;
    for (const auto& line : exec_->Lines()) {
      if (line.rfind("skaffold ", 0) != 0) lines.push_back(line);
    }
    return lines;
  }

  std::shared_ptr<FakeExecutor> exec_ = std::make_shared<FakeExecutor>();
  FakeLister lister_;
  std::vector<int> statuses_;         // skaffold's exit statuses in turn; then 0
  std::function<void()> before_skaffold_;  // runs as skaffold starts
  OutputCapture output_;
};

TEST_F(WorkflowTest, SkaffoldRunsInTheServiceDirectoryAgainstTheNamedCluster) {
  auto status = NewService(Options())->RunScaffoldWorkflow(shared::Context::Background(), {"dev1"}, Skip());
  ASSERT_TRUE(status) << status.error().message();
  const auto runs = Runs();
  ASSERT_EQ(runs.size(), 1U);
  // Cluster dev1 is reached as context k3d-dev1, and the given namespace follows -n unchanged.
  EXPECT_EQ(runs[0], (Strings{"dev", "--cache-artifacts=false", "-n", "dev", "--kube-context", "k3d-dev1"}));
  EXPECT_EQ(Dirs()[0], (fs::current_path() / "services/api").string());
  EXPECT_TRUE(OtherLines().empty()) << "a given namespace needs no lookup";
  EXPECT_NE(output_.text().find("Skipping chart install for cluster 'dev1' (--skip-bootstrap flag provided)"),
            std::string::npos);
  EXPECT_NE(output_.text().find("Skaffold development session completed"), std::string::npos);
}

TEST_F(WorkflowTest, VerboseAsksSkaffoldForInfoAndTheNamespaceIsLookedUp) {
  // The first line's name, web, does not begin with api; the second's, api-server, does, so its
  // namespace team-a ends up after -n.
  exec_->On("kubectl --context k3d-dev1 get deployment ", Reply(0, "web web\nteam-a api-server\n"));
  auto options = Options();
  options.Verbose = true;
  auto status = NewService(options)->RunScaffoldWorkflow(shared::Context::Background(), {"dev1"}, Skip(""));
  ASSERT_TRUE(status) << status.error().message();
  const auto runs = Runs();
  ASSERT_EQ(runs.size(), 1U);
  EXPECT_EQ(runs[0], (Strings{"dev", "--cache-artifacts=false", "-n", "team-a", "--kube-context", "k3d-dev1",
                              "--verbosity", "info"}));
}

TEST_F(WorkflowTest, RetriesTwiceThenSucceeds) {
  // Three attempts are the limit, and a success on the third still counts.
  statuses_ = {1, 2, 0};
  auto status = NewService(Options())->RunScaffoldWorkflow(shared::Context::Background(), {"dev1"}, Skip());
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_EQ(Runs().size(), 3U);
  EXPECT_NE(output_.text().find("Skaffold attempt 1 failed: exit status 1"), std::string::npos);
  EXPECT_NE(output_.text().find("Skaffold attempt 3/3 (retrying after error)..."), std::string::npos);
  EXPECT_NE(output_.text().find("Skaffold development session completed"), std::string::npos);
}

TEST_F(WorkflowTest, ThreeFailuresEndWithStatusOne) {
  // The last status differs on purpose: the message quotes 7 from the final attempt, while the
  // command itself ends with 1.
  statuses_ = {1, 1, 7};
  auto status = NewService(Options())->RunScaffoldWorkflow(shared::Context::Background(), {"dev1"}, Skip());
  ASSERT_FALSE(status);
  EXPECT_EQ(shared::ReportedExitCode(status.error()), 1);
  EXPECT_EQ(Runs().size(), 3U);
  EXPECT_NE(output_.text().find("Skaffold failed after 3 attempts: exit status 7"), std::string::npos);
  EXPECT_EQ(output_.text().find("session completed"), std::string::npos);
}

TEST_F(WorkflowTest, NoClusterEndsWithStatusOneBeforeSkaffold) {
  // No name is given and the listing is empty, so there is no context to run against.
  auto status = NewService(Options())->RunScaffoldWorkflow(shared::Context::Background(), {}, Skip());
  ASSERT_FALSE(status);
  EXPECT_EQ(shared::ReportedExitCode(status.error()), 1);
  EXPECT_TRUE(Runs().empty());
  EXPECT_NE(output_.text().find("No clusters found. Create a cluster first with: nimbrel cluster create"),
            std::string::npos);
}

TEST_F(WorkflowTest, NothingToDevelopEndsWithStatusOne) {
  auto options = Options();
  options.PickService = [] { return shared::Result<ui::ServiceSelection>(shared::Fail(ui::ErrNoSkaffoldFiles())); };
  auto status = NewService(options)->RunScaffoldWorkflow(shared::Context::Background(), {"dev1"}, Skip());
  ASSERT_FALSE(status);
  EXPECT_EQ(shared::ReportedExitCode(status.error()), 1);
  EXPECT_TRUE(Runs().empty());
}

TEST_F(WorkflowTest, OptionLikeNamespaceNeverReachesSkaffold) {
  // The value would land right after -n on skaffold's command line, so a name that looks like an
  // option is refused first.
  auto status = NewService(Options())->RunScaffoldWorkflow(shared::Context::Background(), {"dev1"}, Skip("--all"));
  ASSERT_FALSE(status);
  EXPECT_TRUE(Runs().empty());
}

// A chosen kube context: nothing is picked from k3d's listing, and the
// namespace lookup and skaffold name the context.
TEST_F(WorkflowTest, AChosenContextIsNamedInsteadOfAK3dCluster) {
  exec_->On("kubectl --context staging get deployment ", Reply(0, "team-a api-server\n"));
  auto options = Options();
  // With no lister the workflow has nowhere to ask for clusters, which shows that the target alone
  // is enough.
  options.Clusters = nullptr;
  kube::Target target;
  target.Context = "staging";
  target.Local = false;
  options.Target = target;
  auto status = NewService(options)->RunScaffoldWorkflow(shared::Context::Background(), {}, Skip(""));
  ASSERT_TRUE(status) << status.error().message();
  const auto runs = Runs();
  ASSERT_EQ(runs.size(), 1U);
  // The context name goes through as it is, with no k3d- in front.
  EXPECT_EQ(runs[0], (Strings{"dev", "--cache-artifacts=false", "-n", "team-a", "--kube-context", "staging"}));
  for (const auto& line : exec_->Lines()) EXPECT_EQ(line.find("k3d"), std::string::npos) << line;
}

TEST_F(WorkflowTest, ChartPhaseGetsTheClusterAndWritesTheValues) {
  // The chart phase writes helm-values.yaml into the current directory, so the test needs one of
  // its own.
  InTempDir tmp;
  std::vector<ChartInstallRequest> requests;
  auto options = Options();
  options.Repository = "https://example.test/charts.git";
  options.InstallCharts = [&](const shared::Context&, const ChartInstallRequest& request) {
    requests.push_back(request);
    return shared::Status();
  };
  // SkipBootstrap is left unset here, which is what lets the chart phase run.
  ScaffoldFlags flags;
  flags.Namespace = "dev";
  auto status = NewService(options)->RunScaffoldWorkflow(shared::Context::Background(), {"dev1"}, flags);
  ASSERT_TRUE(status) << status.error().message();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].Args, Strings{"dev1"});
  EXPECT_EQ(requests[0].GitHubRepo, "https://example.test/charts.git");
  EXPECT_EQ(requests[0].GitHubBranch, "main");
  EXPECT_FALSE(requests[0].DryRun);
  // Interactive, without a mode: the installation asks its questions.
  EXPECT_FALSE(requests[0].NonInteractive);
  EXPECT_EQ(requests[0].DeploymentMode, "");
  EXPECT_TRUE(fs::exists("helm-values.yaml"));
  EXPECT_EQ(Runs().size(), 1U);
  EXPECT_NE(output_.text().find("ArgoCD Applications reinstalled"), std::string::npos);
}

TEST_F(WorkflowTest, FailedChartPhaseStopsBeforeSkaffold) {
  InTempDir tmp;
  auto options = Options();
  options.InstallCharts = [](const shared::Context&, const ChartInstallRequest&) {
    return shared::Status(shared::Fail("helm exploded"));
  };
  ScaffoldFlags flags;
  flags.Namespace = "dev";
  auto status = NewService(options)->RunScaffoldWorkflow(shared::Context::Background(), {"dev1"}, flags);
  ASSERT_FALSE(status);
  // The installer's own text comes last, behind two prefixes added on the way up.
  EXPECT_EQ(status.error().message(), "chart install failed: chart installation failed: helm exploded");
  EXPECT_TRUE(Runs().empty());
}

TEST_F(WorkflowTest, MissingBaseValuesStopsTheChartPhase) {
  InTempDir tmp;
  auto options = Options();
  bool installed = false;
  // Sets a flag when called, so the end of the test can show that the values file is prepared
  // before the installation starts.
  options.InstallCharts = [&](const shared::Context&, const ChartInstallRequest&) {
    installed = true;
    return shared::Status();
  };
  ScaffoldFlags flags;
  flags.HelmValuesFile = "absent.yaml";
  auto status = NewService(options)->RunScaffoldWorkflow(shared::Context::Background(), {"dev1"}, flags);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message().rfind(
                "chart install failed: failed to create development helm values: helm values file not found: ", 0),
            0U);
  EXPECT_FALSE(installed);
}

// An installation past the limit is ended through its context, and Skaffold
// starts anyway.
TEST_F(WorkflowTest, SlowChartPhaseIsEndedThroughItsContext) {
  InTempDir tmp;
  auto options = Options();
  options.ChartPhaseLimit = std::chrono::milliseconds(50);
  // Atomic because the installation may run on a thread other than the one that starts skaffold.
  std::atomic<bool> saw_end{false};
  options.InstallCharts = [&](const shared::Context& ctx, const ChartInstallRequest&) {
    // WaitFor gives false once the context has ended, so the loop is left at the 50 ms limit and
    // not after 5 s.
    while (ctx.WaitFor(std::chrono::seconds(5))) {
    }
    // Winding down takes a moment after the limit (restoring files, say).
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Set about 100 ms after the context ended. Had the workflow gone on at the limit without
    // waiting, before_skaffold_ would read false.
    saw_end = true;
    return shared::Status(shared::Fail("chart installation cancelled"));
  };
  bool ended_before_skaffold = false;
  before_skaffold_ = [&] { ended_before_skaffold = saw_end; };
  ScaffoldFlags flags;
  flags.Namespace = "dev";
  auto status = NewService(options)->RunScaffoldWorkflow(shared::Context::Background(), {"dev1"}, flags);
  // The installer returned a failure, but with the limit passed that does not fail the workflow.
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_TRUE(ended_before_skaffold) << "nothing of the installation may run beside Skaffold";
  EXPECT_EQ(Runs().size(), 1U);
  EXPECT_NE(output_.text().find("ArgoCD Applications reinstalled"), std::string::npos);
}

// The user answers the wizard slowly: the listing after it finds the
// phase's limit passed. That is the limit, not the user's cancellation, and
// Skaffold starts anyway.
TEST_F(WorkflowTest, LimitPassedDuringTheWizardIsNoCancellation) {
  InTempDir tmp;
  auto options = Options();
  // Long enough for the steps before the installation, however loaded the
  // machine: the limit must pass while the installation runs.
  options.ChartPhaseLimit = std::chrono::seconds(2);
  options.InstallCharts = [&](const shared::Context& ctx, const ChartInstallRequest&) {
    // Holds the installation until the 2 s limit has passed, so the error below is built from an
    // ended context.
    while (ctx.WaitFor(std::chrono::seconds(5))) {
    }
    // What a listing under the ended context hands back, reported on screen.
    return shared::Status(
        shared::Fail(shared::Reported(1, shared::Wrap("failed to list clusters", shared::EndOf(ctx)))));
  };
  ScaffoldFlags flags;
  flags.Namespace = "dev";
  auto status = NewService(options)->RunScaffoldWorkflow(shared::Context::Background(), {"dev1"}, flags);
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_EQ(Runs().size(), 1U);
  // The error wraps the context's end, which could be taken for Ctrl+C; the message for that must
  // not show.
  EXPECT_EQ(output_.text().find("Operation cancelled by user."), std::string::npos) << output_.text();
  EXPECT_NE(output_.text().find("ArgoCD Applications reinstalled"), std::string::npos);
}

TEST_F(WorkflowTest, InterruptDuringTheChartPhaseIsAnInterruption) {
  InTempDir tmp;
  auto [ctx, cancel] = shared::WithCancel(shared::Context::Background());
  auto options = Options();
  options.InstallCharts = [&, &cancel_ref = cancel](const shared::Context& install_ctx, const ChartInstallRequest&) {
    // Cancels the caller's context from inside the installation, as a Ctrl+C at that moment would.
    cancel_ref();
    install_ctx.WaitFor(std::chrono::seconds(5));
    return shared::Status(shared::Fail("chart installation cancelled"));
  };
  ScaffoldFlags flags;
  flags.Namespace = "dev";
  auto status = NewService(options)->RunScaffoldWorkflow(ctx, {"dev1"}, flags);
  // The installer hands back the same failure text as in the limit test. What differs is that the
  // caller's own context ended, so this is an interruption and Skaffold does not start.
  ASSERT_FALSE(status);
  EXPECT_TRUE(shared::IsInterrupted(status.error()));
  EXPECT_TRUE(Runs().empty());
  EXPECT_EQ(output_.text().find("ArgoCD Applications reinstalled"), std::string::npos) << output_.text();
}

// Ctrl+C reaches Skaffold through the terminal; the loop says so, and
// Skaffold's own ending decides: stopped cleanly, the session is complete;
// otherwise the run was interrupted and is not tried again.
class SkaffoldInterrupted : public WorkflowTest, public ::testing::WithParamInterface<int> {};

TEST_P(SkaffoldInterrupted, IsAnnouncedAndNotRetried) {
  const int skaffold_status = GetParam();
  statuses_ = {skaffold_status};
  auto [ctx, cancel] = shared::WithCancel(shared::Context::Background());
  // Cancelled as skaffold starts, so the context is already over when its exit status arrives.
  before_skaffold_ = [&cancel_ref = cancel] { cancel_ref(); };
  auto status = NewService(Options())->RunScaffoldWorkflow(ctx, {"dev1"}, Skip());
  // Even status 1, which would otherwise bring a second attempt, leads to a single run.
  EXPECT_EQ(Runs().size(), 1U);
  EXPECT_NE(output_.text().find("Received interrupt signal, stopping Skaffold..."), std::string::npos)
      << output_.text();
  if (skaffold_status == 0) {
    EXPECT_TRUE(status);
    EXPECT_NE(output_.text().find("Skaffold development session completed"), std::string::npos);
  } else {
    ASSERT_FALSE(status);
    EXPECT_TRUE(shared::IsInterrupted(status.error()));
    EXPECT_EQ(output_.text().find("Skaffold attempt"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(ByExitStatus, SkaffoldInterrupted, ::testing::Values(0, 1));

// The interrupt may reach Skaffold alone (sent to its process, or caught by
// it before us): how it ended says so, and the loop ends as interrupted.
TEST_F(WorkflowTest, SkaffoldEndedByAnInterruptIsNotRetried) {
  // 130 is 128 plus 2, the number of SIGINT: how a shell reports a command ended by that signal.
  // The second ending carries the signal itself in the last field.
  const std::pair<const char*, FakeReply> endings[] = {
      {"exit status 130", FakeReply{130, "", "", 0}},
      {"killed by SIGINT", FakeReply{0, "", "", SIGINT}},
  };
  for (const auto& [name, reply] : endings) {
    // Runs() counts the calls of exec_, so each ending needs a fresh one to expect a single run.
    exec_ = std::make_shared<FakeExecutor>();
    // Otherwise the first ending's announcement would satisfy the check for the second.
    output_.clear();
    // Set before Options() adds its own rule for the same command, so this reply is the one used.
    exec_->On("skaffold dev", reply);
    auto status = NewService(Options())->RunScaffoldWorkflow(shared::Context::Background(), {"dev1"}, Skip());
    ASSERT_FALSE(status) << name;
    EXPECT_TRUE(shared::IsInterrupted(status.error())) << name;
    EXPECT_EQ(Runs().size(), 1U) << name;
    EXPECT_NE(output_.text().find("Received interrupt signal, stopping Skaffold..."), std::string::npos) << name;
    EXPECT_EQ(output_.text().find("Skaffold attempt"), std::string::npos) << name;
  }
  // Any other signal is a failed attempt like any other.
  exec_ = std::make_shared<FakeExecutor>();
  // The last argument lets the rule answer once. The second attempt then falls to the rule from
  // Options(), which gives 0: two runs and a success.
  exec_->On("skaffold dev", FakeReply{0, "", "", SIGTERM}, 1);
  auto status = NewService(Options())->RunScaffoldWorkflow(shared::Context::Background(), {"dev1"}, Skip());
  EXPECT_TRUE(status);
  EXPECT_EQ(Runs().size(), 2U);
}

// How the chart installation ended decides whether Skaffold starts and what
// the command ends with.
struct ChartEnding {
  std::string name;
  shared::Status result;
  int want_exit;  // -1: success; otherwise the reported exit status
  // An interruption carries no reported status, so its row also has -1 in want_exit.
  bool want_interrupted;
  std::string want_failure;  // the error's text, when it is no reported outcome
  // Looked at in the want_failure branch alone, where a declined confirmation must count as an
  // outcome and a plain failure must not.
  bool want_declined = false;
};

class ChartPhaseEndings : public WorkflowTest, public ::testing::WithParamInterface<ChartEnding> {};

// Hands the row's result to the workflow as the installation's ending. Skaffold must not start in
// any row; then the checks split by what the row expects: a text, or an exit status with the kind
// of error.
TEST_P(ChartPhaseEndings, OutcomesPassUpAndSkaffoldWaits) {
  const ChartEnding& c = GetParam();
  InTempDir tmp;
  auto options = Options();
  options.InstallCharts = [&](const shared::Context&, const ChartInstallRequest&) { return c.result; };
  ScaffoldFlags flags;
  flags.Namespace = "dev";
  auto status = NewService(options)->RunScaffoldWorkflow(shared::Context::Background(), {"dev1"}, flags);
  EXPECT_TRUE(Runs().empty());
  // Rows with a text return here, so their want_exit of -1 is not compared.
  if (!c.want_failure.empty()) {
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message(), c.want_failure);
    EXPECT_EQ(shared::IsOutcome(status.error()), c.want_declined);
    EXPECT_EQ(shared::IsDeclined(status.error()), c.want_declined);
    return;
  }
  if (c.want_exit < 0 && !c.want_interrupted) {
    EXPECT_TRUE(status) << status.error().message();
    return;
  }
  ASSERT_FALSE(status);
  EXPECT_EQ(shared::ReportedExitCode(status.error()), c.want_exit) << status.error().message();
  EXPECT_EQ(shared::IsInterrupted(status.error()), c.want_interrupted) << status.error().message();
}

// Declined keeps its bare text, while the helm failure gains both prefixes, although each mentions
// a cancellation. CtrlCAtAPrompt comes back as an interruption even though the background context
// it runs under was not cancelled.
INSTANTIATE_TEST_SUITE_P(
    Table, ChartPhaseEndings,
    ::testing::Values(
        // The confirmation declined: passed up as it is, for the command's end to report.
        ChartEnding{"Declined", shared::Fail(shared::Declined("installation cancelled by user")), -1, false,
                    "installation cancelled by user", true},
        ChartEnding{"NoClusterChosen", shared::Fail(shared::Reported(1, shared::Error("no cluster selected"))), 1,
                    false, ""},
        // Ctrl+C read as a key at a wizard prompt (no signal, the context lives).
        ChartEnding{"CtrlCAtAPrompt", shared::Fail(shared::Interrupted("^C")), -1, true, ""},
        // Decided by kind, not by words: a failure that mentions a
        // cancellation is a failure all the same.
        ChartEnding{"FailureMentioningCancelled", shared::Fail("helm: release cancelled by the server"), -1, false,
                    "chart install failed: chart installation failed: helm: release cancelled by the server"}),
    [](const ::testing::TestParamInfo<ChartEnding>& param) { return param.param.name; });

}  // namespace
}  // namespace nimbrel::dev::scaffold
