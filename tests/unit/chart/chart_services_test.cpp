#include <gtest/gtest.h>

#include <chrono>

#include "chart/errors/branch_not_found_error.h"
#include "chart/errors/chart_errors.h"
#include "chart/services/app_of_apps_service.h"
#include "chart/services/argocd_service.h"
#include "chart_test_support.h"
#include "shared/error/outcome.h"
#include "shared/exec/real_command_executor.h"
#include "support/fake_executor.h"
#include "support/output_capture.h"

namespace nimbrel::chart {
namespace {

namespace fs = std::filesystem;
using shared::exec::ExecuteOptions;
using namespace std::chrono_literals;
using testing::FakeExecutor;
using testing::FakeReply;
using testing::TempDir;

constexpr const char* kMissingBranch =
    "warning: Could not find remote branch feature-x to clone.\n"
    "fatal: Remote branch feature-x not found in upstream origin\n";

// The clone directory is the last argument of `git clone`.
std::string CloneDirOf(const ExecuteOptions& call) { return call.Args.back(); }

// Answers `git clone` like git would: the chart appears in the target.
FakeReply CloneWithChart(const ExecuteOptions& call) {
  testing::WriteFile(fs::path(CloneDirOf(call)) / "manifests/app-of-apps/Chart.yaml", "name: app-of-apps\n");
  return {};
}

class AppOfAppsTest : public ::testing::Test {
 protected:
  AppOfAppsTest() {
    options_.HomeDir = [home = home_.path().string()]() -> std::optional<std::string> { return home; };
  }

  AppOfApps Service(std::shared_ptr<shared::exec::CommandExecutor> executor) {
    return AppOfApps(std::make_shared<HelmManager>(executor, HelmManager::Options{tmp_.path()}),
                     std::make_shared<Repository>(executor, Repository::Options{tmp_.path()}),
                     PathResolver(options_));
  }

  ChartInstallConfig Settings() {
    ChartInstallConfig config;
    config.ClusterName = "dev";
    config.Silent = true;
    config.AppOfApps = NewAppOfAppsConfig();
    config.AppOfApps->GitHubRepo = "https://example.com/org/charts.git";
    config.AppOfApps->ValuesFile = "helm-values-tmp.yaml";
    return config;
  }

  // The recorded call starting with `prefix`.
  ExecuteOptions CallOf(const std::string& prefix) {
    for (const auto& call : fake_->Calls()) {
      if (testing::JoinCommandLine(call).rfind(prefix, 0) == 0) return call;
    }
    ADD_FAILURE() << "no call " << prefix;
    return {};
  }

  TempDir home_;
  TempDir tmp_;
  PathResolver::Options options_;
  std::shared_ptr<FakeExecutor> fake_ = std::make_shared<FakeExecutor>();
  testing::OutputCapture out_;
};

TEST_F(AppOfAppsTest, InstallsFromTheCloneAndRemovesIt) {
  fake_->OnCall("git clone", CloneWithChart);
  ChartInstallConfig config = Settings();
  config.AppOfApps->GitHubBranch = "";
  ASSERT_TRUE(Service(fake_).Install(shared::Context::Background(), config));

  // An empty branch installs from "main" and leaves it in the settings,
  // whose chart path stays the one inside the repository.
  EXPECT_EQ(config.AppOfApps->GitHubBranch, "main");
  EXPECT_EQ(config.AppOfApps->ChartPath, "manifests/app-of-apps");
  EXPECT_EQ(config.AppOfApps->ValuesFile, "helm-values-tmp.yaml");

  const std::string clone_dir = CloneDirOf(CallOf("git clone"));
  const auto upgrade = CallOf("helm upgrade --install app-of-apps");
  EXPECT_EQ(upgrade.Args[3], clone_dir + "/manifests/app-of-apps");
  EXPECT_FALSE(fs::exists(clone_dir));
  EXPECT_EQ(out_.text(), " INFO  Using branch 'main'...\n");
}

// After a success the clone goes while the caller moves on; a second attempt
// on the same service and the service's end both wait for it.
TEST_F(AppOfAppsTest, EverySuccessfulAttemptsCloneIsGoneWhenTheServiceEnds) {
  fake_->OnCall("git clone", CloneWithChart);
  {
    AppOfApps service = Service(fake_);
    for (int attempt = 0; attempt < 2; ++attempt) {
      ChartInstallConfig config = Settings();
      ASSERT_TRUE(service.Install(shared::Context::Background(), config)) << attempt;
    }
  }
  EXPECT_EQ(testing::CountEntries(tmp_.path(), "nimbrel-chart-"), 0);
}

TEST_F(AppOfAppsTest, DefaultValuesFileAndDefaultCertificates) {
  fake_->OnCall("git clone", CloneWithChart);
  const fs::path certs = home_ / ".config/nimbrel/certs";
  testing::WriteFile(certs / "localhost.pem", "c");
  testing::WriteFile(certs / "localhost-key.pem", "k");
  ChartInstallConfig config = Settings();
  config.AppOfApps->ValuesFile.clear();
  ASSERT_TRUE(Service(fake_).Install(shared::Context::Background(), config));
  const std::string line = testing::JoinCommandLine(CallOf("helm upgrade"));
  EXPECT_NE(line.find(" -f ./helm-values.yaml "), std::string::npos) << line;
  EXPECT_NE(line.find("deployment.oss.ingress.localhost.tls.cert=" + (certs / "localhost.pem").string()),
            std::string::npos)
      << line;
}

TEST_F(AppOfAppsTest, CertDirOfTheSettingsIsHonoured) {
  fake_->OnCall("git clone", CloneWithChart);
  // Both directories hold certificates; the given one must be used.
  for (const fs::path& dir : {home_ / ".config/nimbrel/certs", tmp_ / "custom-certs"}) {
    testing::WriteFile(dir / "localhost.pem", "c");
    testing::WriteFile(dir / "localhost-key.pem", "k");
  }
  ChartInstallConfig config = Settings();
  config.AppOfApps->CertDir = (tmp_ / "custom-certs").string();
  ASSERT_TRUE(Service(fake_).Install(shared::Context::Background(), config));
  const std::string line = testing::JoinCommandLine(CallOf("helm upgrade"));
  EXPECT_NE(line.find("tls.cert=" + (tmp_ / "custom-certs/localhost.pem").string()), std::string::npos) << line;
  EXPECT_NE(line.find("tls.key=" + (tmp_ / "custom-certs/localhost-key.pem").string()), std::string::npos) << line;
  EXPECT_EQ(line.find(".config/nimbrel/certs"), std::string::npos) << line;
}

TEST_F(AppOfAppsTest, MissingBranchPassesUpUnwrapped) {
  fake_->On("git clone", {128, "", kMissingBranch});
  ChartInstallConfig config = Settings();
  config.AppOfApps->GitHubBranch = "feature-x";
  auto status = Service(fake_).Install(shared::Context::Background(), config);
  ASSERT_FALSE(status);
  const auto* missing = shared::kind_of<BranchNotFoundError>(status.error());
  ASSERT_NE(missing, nullptr) << status.error().message();
  EXPECT_EQ(missing->Branch, "feature-x");
  EXPECT_EQ(shared::as<ChartError>(status.error()), nullptr);
  EXPECT_EQ(testing::CountEntries(tmp_.path(), "nimbrel-chart-"), 0);
}

TEST_F(AppOfAppsTest, OtherCloneFailuresAreRecoverable) {
  struct Case {
    const char* name;
    std::function<FakeReply(const ExecuteOptions&)> git;
  };
  const Case cases[] = {
      {"network", [](const ExecuteOptions&) { return FakeReply{128, "", "fatal: unable to access"}; }},
      {"chart path missing", [](const ExecuteOptions&) { return FakeReply{}; }},
  };
  for (const Case& c : cases) {
    auto fake = std::make_shared<FakeExecutor>();
    fake->OnCall("git clone", c.git);
    ChartInstallConfig config = Settings();
    auto status = Service(fake).Install(shared::Context::Background(), config);
    ASSERT_FALSE(status) << c.name;
    const auto* chart = shared::kind_of<ChartError>(status.error());
    ASSERT_NE(chart, nullptr) << c.name;
    EXPECT_EQ(chart->Operation, "clone");
    EXPECT_EQ(chart->Component, "Git repository");
    EXPECT_EQ(chart->ClusterName, "dev");
    EXPECT_TRUE(chart->IsRecoverable());
    EXPECT_EQ(chart->GetRetryAfter(), 10s);
    EXPECT_EQ(status.error().message().rfind("chart clone failed for Git repository on cluster dev: ", 0), 0u);
    EXPECT_EQ(testing::CountEntries(tmp_.path(), "nimbrel-chart-"), 0) << c.name;
  }
}

TEST_F(AppOfAppsTest, HelmFailureIsAChartErrorAndTheCloneIsGone) {
  fake_->OnCall("git clone", CloneWithChart);
  fake_->On("helm upgrade", {1, "", "Error: UPGRADE FAILED"});
  ChartInstallConfig config = Settings();
  auto status = Service(fake_).Install(shared::Context::Background(), config);
  ASSERT_FALSE(status);
  const auto* chart = shared::kind_of<ChartError>(status.error());
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->Operation, "installation");
  EXPECT_EQ(chart->Component, "app-of-apps");
  EXPECT_FALSE(chart->IsRecoverable());
  EXPECT_TRUE(status.error().message().ends_with("\nHelm output: Error: UPGRADE FAILED")) << status.error().message();
  EXPECT_FALSE(fs::exists(CloneDirOf(CallOf("git clone"))));
}

TEST_F(AppOfAppsTest, CancelledCloneIsAnInterruption) {
  auto [ctx, cancel] = shared::WithCancel(shared::Context::Background());
  fake_->OnCall("git clone", [&cancel = cancel](const ExecuteOptions&) {
    cancel();
    return FakeReply{-1, "", ""};
  });
  ChartInstallConfig config = Settings();
  auto status = Service(fake_).Install(ctx, config);
  ASSERT_FALSE(status);
  EXPECT_TRUE(shared::IsInterrupted(status.error()));
  EXPECT_EQ(shared::as<ChartError>(status.error()), nullptr);
  EXPECT_EQ(testing::CountEntries(tmp_.path(), "nimbrel-chart-"), 0);
}

TEST_F(AppOfAppsTest, SettingsWithoutSourceAreValidationErrors) {
  ChartInstallConfig config = Settings();
  config.AppOfApps.reset();
  auto status = Service(fake_).Install(shared::Context::Background(), config);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(),
            "validation failed for field 'app-of-apps': configuration is required (value: 'nil')");
  config = Settings();
  config.AppOfApps->GitHubRepo.clear();
  status = Service(fake_).Install(shared::Context::Background(), config);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(),
            "validation failed for field 'GitHubRepo': GitHub repository URL is required for app-of-apps installation "
            "(value: 'empty')");
  EXPECT_TRUE(fake_->Lines().empty());
}

// A dry run clones nothing, so the chart cannot be there; it still shows
// the clone and the install it would run, token masked, and succeeds.
TEST_F(AppOfAppsTest, DryRunShowsCloneAndInstallWithoutTheToken) {
  auto executor = shared::exec::NewRealCommandExecutor(true, true);
  ChartInstallConfig config = Settings();
  config.DryRun = true;
  config.AppOfApps->GitHubRepo = "https://x-access-token:ghp_s3cr3t@example.com/org/charts.git";
  ASSERT_TRUE(Service(executor).Install(shared::Context::Background(), config));
  const std::string& text = out_.text();
  EXPECT_NE(text.find("Would run: git clone --depth 1 --single-branch --no-tags --branch main "
                      "https://example.com/org/charts.git "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Would run: helm upgrade --install app-of-apps "), std::string::npos) << text;
  EXPECT_NE(text.find(" --kube-context k3d-dev --dry-run\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("ghp_s3cr3t"), std::string::npos) << text;
  EXPECT_EQ(testing::CountEntries(tmp_.path(), "nimbrel-chart-"), 0);
}

class ArgoCDTest : public ::testing::Test {
 protected:
  ArgoCD Service() {
    return ArgoCD(std::make_shared<HelmManager>(fake_, HelmManager::Options{tmp_.path()}), PathResolver(),
                  argocd::NewManager(wait_fake_, kNoDelay));
  }
  static constexpr argocd::WaitTimings kNoDelay{shared::Duration{0}, std::chrono::milliseconds(1),
                                                std::chrono::milliseconds(1), std::chrono::hours(1)};
  TempDir tmp_;
  std::shared_ptr<FakeExecutor> fake_ = std::make_shared<FakeExecutor>();
  // The readiness wait's own executor.
  std::shared_ptr<FakeExecutor> wait_fake_ = std::make_shared<FakeExecutor>();
  testing::OutputCapture out_;
};

TEST_F(ArgoCDTest, InstallSaysSoOrNamesComponentAndCluster) {
  ChartInstallConfig config;
  config.ClusterName = "dev";
  config.NonInteractive = true;
  ASSERT_TRUE(Service().Install(shared::Context::Background(), config));
  EXPECT_EQ(out_.text(), " INFO  Installing ArgoCD...\n SUCCESS  ArgoCD installed\n");

  fake_->On("helm upgrade", {1, "", ""});
  auto status = Service().Install(shared::Context::Background(), config);
  ASSERT_FALSE(status);
  const auto* chart = shared::kind_of<ChartError>(status.error());
  ASSERT_NE(chart, nullptr);
  EXPECT_FALSE(chart->IsRecoverable());
  EXPECT_EQ(status.error().message().rfind("chart installation failed for ArgoCD on cluster dev: failed to install "
                                           "ArgoCD: ",
                                           0),
            0u)
      << status.error().message();
}

TEST_F(ArgoCDTest, InteractiveInstallShowsASpinnerThatEndsBeforeTheReport) {
  ChartInstallConfig config;
  config.ClusterName = "dev";
  ASSERT_TRUE(Service().Install(shared::Context::Background(), config));
  const std::string& text = out_.text();
  const size_t spinner = text.find("Installing ArgoCD...");
  ASSERT_NE(spinner, std::string::npos) << text;
  EXPECT_LT(spinner, text.find(" SUCCESS  ArgoCD installed\n")) << text;

  out_.clear();
  fake_->On("helm upgrade", {1, "", "Error: boom"});
  ASSERT_FALSE(Service().Install(shared::Context::Background(), config));
  EXPECT_TRUE(text.ends_with("\n")) << text;
}

TEST_F(ArgoCDTest, WaitForApplicationsIsTheReadinessWaitOnTheSettingsCluster) {
  wait_fake_->On("kubectl --context k3d-dev -n argocd get applications", {0, "api\tHealthy\tSynced\n", ""});
  ChartInstallConfig config;
  config.ClusterName = "dev";
  config.Silent = true;
  ASSERT_TRUE(Service().WaitForApplications(shared::Context::Background(), config));
  EXPECT_NE(out_.text().find("All ArgoCD applications installed"), std::string::npos) << out_.text();
  EXPECT_TRUE(fake_->Lines().empty());
}

}  // namespace
}  // namespace nimbrel::chart
