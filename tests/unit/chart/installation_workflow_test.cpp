#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chart/services/installation_workflow.h"
#include "cluster/models/cluster_errors.h"
#include "shared/error/outcome.h"
#include "support/fake_executor.h"
#include "support/output_capture.h"
#include "support/remote_cluster.h"
#include "support/scripted_prompter.h"
#include "unit/chart/chart_test_support.h"

namespace nimbrel::chart {
namespace {

namespace fs = std::filesystem;
using testing::FakeExecutor;
using testing::FakeReply;

constexpr const char* kList = "k3d cluster list --output json";
constexpr const char* kOneCluster =
    R"([{"name":"dev","serversCount":1,"serversRunning":1,"agentsCount":1,"agentsRunning":1,"nodes":[]}])";
constexpr const char* kArgoInstall = "helm upgrade --install argo-cd";
constexpr const char* kAppsInstall = "helm upgrade --install app-of-apps";
constexpr const char* kClone = "git clone";
constexpr const char* kListing = "kubectl --context k3d-dev -n argocd get applications";
constexpr const char* kOSSValues = "deployment:\n  oss:\n    enabled: true\n";

// A workflow run inside a private working and home directory, with every
// program answered by one fake: the cluster "dev" exists, helm succeeds,
// the clone holds the chart and the applications are ready at once.
class WorkflowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_cwd_ = fs::current_path();
    fs::current_path(dir_.path());
    testing::WriteFile(dir_ / "helm-values.yaml", kOSSValues);
    fs::create_directories(dir_ / "tmp");
    exec_->On(kList, {0, kOneCluster, ""});
    exec_->OnCall(kClone, [](const shared::exec::ExecuteOptions& call) {
      // The clone directory is the last argument.
      fs::create_directories(fs::path(call.Args.back()) / "manifests" / "app-of-apps");
      return FakeReply{};
    });
    exec_->On(kListing, {0, "api\tHealthy\tSynced\n", ""});
  }
  void TearDown() override { fs::current_path(previous_cwd_); }

  WorkflowOptions Options() {
    WorkflowOptions options;
    options.NewExecutor = [exec = exec_](bool, bool) { return exec; };
    options.RegenerateCertificates = [this](const shared::Context&) {
      certificates_refreshed_ = true;
      return shared::Status(shared::Ok());
    };
    options.RetrySleeper = [this](const shared::Context& ctx, shared::Duration delay) {
      delays_.push_back(delay);
      return !ctx.done();
    };
    options.WaitTimings.InitialDelay = shared::Duration{0};
    options.WaitTimings.Tick = std::chrono::milliseconds(1);
    options.WaitTimings.PollInterval = std::chrono::milliseconds(1);
    const std::string home = (dir_ / "home").string();
    options.Paths = PathResolver({[home] { return std::optional<std::string>(home); },
                                  [cwd = dir_.path().string()] { return std::optional<std::string>(cwd); }});
    options.TempDir = (dir_ / "tmp").string();
    return options;
  }

  static InstallationRequest NonInteractive(std::vector<std::string> args = {}) {
    InstallationRequest req = DefaultInstallationRequest();
    req.Args = std::move(args);
    req.DeploymentMode = "oss-tenant";
    req.NonInteractive = true;
    return req;
  }

  shared::Status Run(const InstallationRequest& req, const shared::Context& ctx = shared::Context::Background()) {
    return InstallationWorkflow(Options()).ExecuteWithContext(ctx, req);
  }

  int Count(const std::string& prefix) const {
    int n = 0;
    for (const auto& line : exec_->Lines()) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
  // Position of the first call starting with `prefix`; -1 when none.
  int IndexOf(const std::string& prefix) const {
    const auto lines = exec_->Lines();
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    }
    return -1;
  }
  bool TempValuesExists() const { return fs::exists(dir_ / "helm-values-tmp.yaml"); }

  testing::TempDir dir_;
  fs::path previous_cwd_;
  std::shared_ptr<FakeExecutor> exec_ = std::make_shared<FakeExecutor>();
  std::vector<shared::Duration> delays_;
  bool certificates_refreshed_ = false;
  testing::OutputCapture output_;
};

TEST_F(WorkflowTest, NonInteractiveRunInstallsInOrderOnTheNamedContext) {
  ASSERT_TRUE(Run(NonInteractive({"dev"}))) << output_.text();

  const int list = IndexOf(kList), argo = IndexOf(kArgoInstall), clone = IndexOf(kClone),
            apps = IndexOf(kAppsInstall), wait = IndexOf(kListing);
  EXPECT_GE(list, 0);
  EXPECT_LT(list, argo);
  EXPECT_LT(argo, clone);
  EXPECT_LT(clone, apps);
  EXPECT_LT(apps, wait);
  for (const auto& line : exec_->Lines()) {
    if (line.rfind("helm upgrade", 0) == 0) {
      EXPECT_NE(line.find("--kube-context k3d-dev"), std::string::npos) << line;
    }
  }
  // The app-of-apps chart got the values the run wrote (and then removed).
  EXPECT_NE(exec_->Lines()[static_cast<size_t>(apps)].find("-f helm-values-tmp.yaml"), std::string::npos);
  EXPECT_FALSE(certificates_refreshed_);
  EXPECT_NE(output_.text().find("Skipping certificate regeneration (non-interactive mode)"), std::string::npos);
  EXPECT_FALSE(TempValuesExists());
  EXPECT_TRUE(delays_.empty());
}

TEST_F(WorkflowTest, NoClusterEndsReportedWithStatusOne) {
  exec_ = std::make_shared<FakeExecutor>();
  exec_->On(kList, {0, "[]", ""});
  auto status = Run(NonInteractive());
  ASSERT_FALSE(status);
  EXPECT_EQ(shared::ReportedExitCode(status.error()), 1);
  EXPECT_NE(output_.text().find("No clusters found. Create a cluster first with: nimbrel cluster create"),
            std::string::npos);
  EXPECT_EQ(Count("helm"), 0);
}

TEST_F(WorkflowTest, UnknownClusterFailsBeforeAnyInstallation) {
  auto status = Run(NonInteractive({"nope"}));
  ASSERT_FALSE(status);
  EXPECT_NE(shared::as<cluster::ErrClusterNotFound>(status.error()), nullptr) << status.error().message();
  EXPECT_EQ(Count("helm"), 0);
}

TEST_F(WorkflowTest, CloneFailureIsRetriedFromArgoCDOn) {
  exec_ = std::make_shared<FakeExecutor>();
  exec_->On(kList, {0, kOneCluster, ""});
  exec_->On(kClone, {128, "", "fatal: unable to access: Could not resolve host"}, 1);
  exec_->OnCall(kClone, [](const shared::exec::ExecuteOptions& call) {
    fs::create_directories(fs::path(call.Args.back()) / "manifests" / "app-of-apps");
    return FakeReply{};
  });
  exec_->On(kListing, {0, "api\tHealthy\tSynced\n", ""});

  ASSERT_TRUE(Run(NonInteractive({"dev"}))) << output_.text();
  EXPECT_EQ(Count(kArgoInstall), 2);
  EXPECT_EQ(Count(kClone), 2);
  ASSERT_EQ(delays_.size(), 1u);
  EXPECT_GE(delays_[0], std::chrono::seconds(9));
  EXPECT_LE(delays_[0], std::chrono::seconds(11));
}

TEST_F(WorkflowTest, ArgoCDHelmFailureIsNotRetried) {
  // Rules are tried in order: the failure must come before the defaults.
  auto status = [&] {
    auto failing = std::make_shared<FakeExecutor>();
    failing->On(kList, {0, kOneCluster, ""});
    failing->On(kArgoInstall, {1, "", "Error: UPGRADE FAILED"});
    exec_ = failing;
    return Run(NonInteractive({"dev"}));
  }();
  ASSERT_FALSE(status);
  EXPECT_EQ(Count(kArgoInstall), 1);
  EXPECT_TRUE(delays_.empty());
  EXPECT_FALSE(TempValuesExists());
}

TEST_F(WorkflowTest, InterruptionIsNeverRetried) {
  auto [ctx, cancel] = shared::WithCancel(shared::Context::Background());
  exec_ = std::make_shared<FakeExecutor>();
  exec_->On(kList, {0, kOneCluster, ""});
  exec_->OnCall(kClone, [&cancel = cancel](const shared::exec::ExecuteOptions&) {
    cancel();
    return FakeReply{128, "", "fatal: early EOF"};
  });

  auto status = Run(NonInteractive({"dev"}), ctx);
  ASSERT_FALSE(status);
  EXPECT_TRUE(shared::IsInterrupted(status.error())) << status.error().message();
  EXPECT_EQ(Count(kClone), 1);
  EXPECT_TRUE(delays_.empty());
  EXPECT_FALSE(TempValuesExists());
}

// Every way out of the workflow after the values file was written.
struct WayOut {
  std::string name;
  std::function<void(FakeExecutor&)> script;
  std::vector<std::string> args;
  bool ok;
};

class TempValuesCleanupTest : public WorkflowTest, public ::testing::WithParamInterface<WayOut> {};

TEST_P(TempValuesCleanupTest, TempValuesFileIsRemoved) {
  exec_ = std::make_shared<FakeExecutor>();
  GetParam().script(*exec_);
  exec_->OnCall(kClone, [](const shared::exec::ExecuteOptions& call) {
    fs::create_directories(fs::path(call.Args.back()) / "manifests" / "app-of-apps");
    return FakeReply{};
  });
  exec_->On(kListing, {0, "api\tHealthy\tSynced\n", ""});
  auto status = Run(NonInteractive(GetParam().args));
  EXPECT_EQ(static_cast<bool>(status), GetParam().ok) << output_.text();
  EXPECT_FALSE(TempValuesExists());
}

INSTANTIATE_TEST_SUITE_P(
    WaysOut, TempValuesCleanupTest,
    ::testing::Values(
        WayOut{"Success", [](FakeExecutor& e) { e.On(kList, {0, kOneCluster, ""}); }, {"dev"}, true},
        WayOut{"HelmFailure",
               [](FakeExecutor& e) {
                 e.On(kList, {0, kOneCluster, ""});
                 e.On(kArgoInstall, {1, "", "boom"});
               },
               {"dev"},
               false},
        WayOut{"NoCluster", [](FakeExecutor& e) { e.On(kList, {0, "[]", ""}); }, {}, false},
        WayOut{"ListingFails", [](FakeExecutor& e) { e.On(kList, {1, "", "docker down"}); }, {}, false},
        WayOut{"ClusterNotFound", [](FakeExecutor& e) { e.On(kList, {0, kOneCluster, ""}); }, {"nope"}, false}),
    [](const ::testing::TestParamInfo<WayOut>& way) { return way.param.name; });

// The decision ends the run unreported: the command's error report says
// how it ended.
TEST_F(WorkflowTest, DeclinedConfirmationRemovesTheWizardFileAndEndsTheRun) {
  testing::ScriptedPrompter prompter({{0}, {0}, {false}});  // OSS, default configuration, "no"
  shared::ui::ScopedPrompter scoped(&prompter);
  InstallationRequest req = DefaultInstallationRequest();
  req.Args = {"dev"};
  auto status = Run(req);
  ASSERT_FALSE(status);
  EXPECT_TRUE(shared::IsDeclined(status.error()));
  EXPECT_EQ(shared::ReportedExitCode(status.error()), -1);
  EXPECT_EQ(status.error().message(), "installation cancelled by user");
  EXPECT_NE(output_.text().find("Installation cancelled."), std::string::npos);
  EXPECT_FALSE(TempValuesExists());
  EXPECT_EQ(Count("helm"), 0);
  EXPECT_FALSE(certificates_refreshed_);
}

TEST_F(WorkflowTest, CtrlCAtTheConfirmationRemovesTheWizardFile) {
  // The terminal prompter reports Ctrl+C itself and hands back the outcome.
  testing::ScriptedPrompter prompter({{0}, {0}, {shared::Reported(1, shared::Interrupted("^C"))}});
  shared::ui::ScopedPrompter scoped(&prompter);
  InstallationRequest req = DefaultInstallationRequest();
  req.Args = {"dev"};
  auto status = Run(req);
  ASSERT_FALSE(status);
  EXPECT_EQ(shared::ReportedExitCode(status.error()), 1);
  EXPECT_TRUE(shared::IsInterrupted(status.error()));
  EXPECT_FALSE(TempValuesExists());
  EXPECT_EQ(Count("helm"), 0);
}

TEST_F(WorkflowTest, InteractiveRunRefreshesCertificatesAfterConfirmation) {
  testing::ScriptedPrompter prompter({{0}, {0}, {true}});
  shared::ui::ScopedPrompter scoped(&prompter);
  InstallationRequest req = DefaultInstallationRequest();
  req.Args = {"dev"};
  ASSERT_TRUE(Run(req)) << output_.text();
  EXPECT_TRUE(certificates_refreshed_);
  EXPECT_FALSE(TempValuesExists());
  EXPECT_EQ(Count(kArgoInstall), 1);
}

TEST_F(WorkflowTest, DryRunShowsTheCommandsAndWritesNothing) {
  InstallationRequest req = DefaultInstallationRequest();
  req.Args = {"dev"};
  req.DryRun = true;
  req.NonInteractive = true;
  req.DeploymentMode = "oss-tenant";
  ASSERT_TRUE(Run(req)) << output_.text();
  EXPECT_EQ(Count(kArgoInstall), 1);
  EXPECT_FALSE(TempValuesExists());
}

struct CloneAddressCase {
  const char* mode;
  bool dry_run;
  const char* address;
  // What git is given as the authorization header (the credentials never
  // reach its command line); empty: none.
  const char* authorization;
};

void PrintTo(const CloneAddressCase& c, std::ostream* os) { *os << c.mode << (c.dry_run ? " (dry run)" : ""); }

class CloneAddressTest : public WorkflowTest, public ::testing::WithParamInterface<CloneAddressCase> {};

// Where the app-of-apps chart is cloned from: the mode's charts (the
// SaaS-shared ones with the repository password as "x-access-token"
// credentials), or the request's repository when no mode is known (a dry run).
TEST_P(CloneAddressTest, FollowsTheDeploymentMode) {
  testing::WriteFile(dir_ / "helm-values.yaml",
                     "deployment:\n  saas:\n    enabled: true\n    repository:\n      password: ghp-s3cr3t\n"
                     "    config:\n      password: cfg\n"
                     "registry:\n  ghcr:\n    username: me\n    password: ghp\n");
  InstallationRequest req = NonInteractive({"dev"});
  req.DeploymentMode = GetParam().mode;
  req.DryRun = GetParam().dry_run;
  req.GitHubRepo = "https://example.com/fallback.git";
  auto ran = Run(req);
  ASSERT_TRUE(ran) << ran.error().message() << "\n" << output_.text();
  const auto calls = exec_->Calls();
  const auto clone = std::find_if(calls.begin(), calls.end(), [](const auto& call) { return call.Command == "git"; });
  ASSERT_NE(clone, calls.end());
  EXPECT_NE(std::find(clone->Args.begin(), clone->Args.end(), GetParam().address), clone->Args.end())
      << testing::JoinCommandLine(*clone);
  const auto header = clone->Env.find("GIT_CONFIG_VALUE_0");
  if (*GetParam().authorization == '\0') {
    EXPECT_EQ(header, clone->Env.end());
  } else {
    ASSERT_NE(header, clone->Env.end());
    EXPECT_EQ(header->second, GetParam().authorization);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, CloneAddressTest,
    ::testing::Values(
        CloneAddressCase{"saas-shared", false, "https://github.com/nimbrel-platform/nimbrel-saas-shared-charts.git",
                         "Authorization: Basic eC1hY2Nlc3MtdG9rZW46Z2hwLXMzY3IzdA=="},  // x-access-token:ghp-s3cr3t
        CloneAddressCase{"saas-tenant", false, "https://github.com/nimbrel-platform/nimbrel-oss-tenant-charts.git", ""},
        CloneAddressCase{"oss-tenant", true, "https://example.com/fallback.git", ""}));


// A target chosen with --kube-context: nothing is listed or picked, every
// helm and kubectl call names its context, and a remote one gets the
// preflight before the first helm call and no mkcert.
namespace target_cases {

kube::Target Remote() {
  kube::Target target;
  target.Context = "staging";
  target.Local = false;
  target.Server = "https://staging.example:6443";
  return target;
}

}  // namespace target_cases

TEST_F(WorkflowTest, AChosenTargetIsUsedAsItIsWithItsContextOnEveryCall) {
  exec_->On("kubectl --context staging -n argocd get applications", {0, "api\tHealthy\tSynced\n", ""});
  testing::AnswerPreflight(*exec_, "staging");
  WorkflowOptions options = Options();
  options.Target = target_cases::Remote();
  ASSERT_TRUE(InstallationWorkflow(std::move(options)).ExecuteWithContext(shared::Context::Background(),
                                                                          NonInteractive()))
      << output_.text();

  EXPECT_EQ(Count("k3d"), 0);
  // Every question of the preflight before the first helm call.
  const auto lines = exec_->Lines();
  const auto first_helm = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("helm", 0) == 0; });
  const auto last_question = std::find_if(lines.rbegin(), lines.rend(), [](const std::string& l) {
    return l.rfind("kubectl auth can-i", 0) == 0;
  });
  ASSERT_NE(last_question, lines.rend());
  EXPECT_LE(last_question.base() - lines.begin(), first_helm - lines.begin());
  for (const auto& line : lines) {
    if (line.rfind("helm upgrade", 0) == 0) {
      EXPECT_NE(line.find("--kube-context staging"), std::string::npos) << line;
    }
    EXPECT_EQ(line.find("k3d-"), std::string::npos) << line;
  }
  EXPECT_GE(Count("kubectl --context staging"), 1);
  EXPECT_NE(output_.text().find("the cluster's own certificates apply"), std::string::npos) << output_.text();
  EXPECT_NE(output_.text().find("Kubernetes version: v1.31.4"), std::string::npos) << output_.text();
}

TEST_F(WorkflowTest, AFailedPreflightStopsBeforeAnyHelmCall) {
  testing::AnswerPreflight(*exec_, "staging", {1, "no\n", ""});
  WorkflowOptions options = Options();
  options.Target = target_cases::Remote();
  auto result =
      InstallationWorkflow(std::move(options)).ExecuteWithContext(shared::Context::Background(), NonInteractive());
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().message().find("create namespaces"), std::string::npos) << result.error().message();
  EXPECT_EQ(Count("helm"), 0);
  EXPECT_FALSE(TempValuesExists());
}

TEST_F(WorkflowTest, ALocalTargetGetsNoPreflight) {
  WorkflowOptions options = Options();
  auto local = kube::K3dTarget("dev");
  ASSERT_TRUE(local);
  options.Target = *local;
  ASSERT_TRUE(InstallationWorkflow(std::move(options)).ExecuteWithContext(shared::Context::Background(),
                                                                          NonInteractive()))
      << output_.text();
  EXPECT_EQ(Count("kubectl auth can-i"), 0);
  EXPECT_EQ(Count(kList), 0);
  EXPECT_GE(Count("helm upgrade --install argo-cd"), 1);
}

}  // namespace
}  // namespace nimbrel::chart
