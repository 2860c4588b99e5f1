#include "chart/providers/helm/helm_manager.h"

#include <gtest/gtest.h>

#include "shared/exec/time_limits.h"

#include "chart/errors/chart_errors.h"
#include "chart_test_support.h"
#include "shared/error/outcome.h"
#include "support/fake_executor.h"
#include "support/output_capture.h"

namespace nimbrel::chart {
namespace {

namespace fs = std::filesystem;
using shared::exec::ExecuteOptions;
using testing::FakeExecutor;
using testing::FakeReply;
using testing::TempDir;

const fs::path kFixtures = fs::path(NIMBREL_UNIT_TEST_DIR) / "chart" / "fixtures";

constexpr const char* kArgoUpgrade =
    "helm upgrade --install argo-cd argo/argo-cd --version=8.2.7 --namespace argocd --create-namespace --wait "
    "--timeout 5m -f ";

ChartInstallConfig Settings(bool dry_run = false) {
  ChartInstallConfig config;
  config.ClusterName = "dev";
  config.DryRun = dry_run;
  config.Silent = true;
  return config;
}

class HelmManagerTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeExecutor> fake_ = std::make_shared<FakeExecutor>();
  TempDir tmp_;
  HelmManager helm_{fake_, HelmManager::Options{tmp_.path()}};
  testing::OutputCapture out_;

  // The path after "-f" of the recorded upgrade.
  std::string ValuesFileOf(const ExecuteOptions& call) {
    for (size_t i = 0; i + 1 < call.Args.size(); ++i) {
      if (call.Args[i] == "-f") return call.Args[i + 1];
    }
    return "";
  }
};

TEST_F(HelmManagerTest, ArgoCDInstallCommandsAndValuesFile) {
  std::string values_seen;
  fake_->OnCall("helm upgrade", [&](const ExecuteOptions& call) {
    values_seen = testing::ReadFile(ValuesFileOf(call));
    return FakeReply{};
  });
  ASSERT_TRUE(helm_.InstallArgoCDWithProgress(shared::Context::Background(), Settings()));

  const auto lines = fake_->Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "helm repo add argo https://argoproj.github.io/argo-helm --kube-context k3d-dev");
  EXPECT_EQ(lines[1], "helm repo update --kube-context k3d-dev");
  const std::string values_path = ValuesFileOf(fake_->Calls()[2]);
  EXPECT_EQ(lines[2], kArgoUpgrade + values_path + " --kube-context k3d-dev");
  // The repository steps reach the network and have its limit; the install
  // runs within its own --timeout, and ours a little beyond it.
  using shared::exec::TimeLimit;
  EXPECT_EQ(fake_->Limits(),
            (std::vector<TimeLimit>{TimeLimit::kNetwork, TimeLimit::kNetwork, TimeLimit::kLongStep}));
  EXPECT_EQ(shared::exec::TimeLimitOf(shared::Context::Background(), fake_->Calls()[2]), std::chrono::minutes(5) + std::chrono::seconds(30));
  EXPECT_EQ(fs::path(values_path).parent_path(), tmp_.path());
  EXPECT_EQ(fs::path(values_path).filename().string().rfind("argocd-values-", 0), 0u);
  EXPECT_EQ(fs::path(values_path).extension(), ".yaml");

  // Byte for byte what ArgoCD is installed with, and gone afterwards.
  EXPECT_EQ(values_seen, testing::ReadFile(kFixtures / "argocd-values.yaml"));
  EXPECT_EQ(values_seen.size(), 583u);
  EXPECT_FALSE(fs::exists(values_path));
  EXPECT_EQ(out_.text(), " INFO  Installing ArgoCD...\n");
}

TEST_F(HelmManagerTest, DryRunAppendsTheFlagLast) {
  ASSERT_TRUE(helm_.InstallArgoCDWithProgress(shared::Context::Background(), Settings(true)));
  const auto calls = fake_->Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2].Args.back(), "--dry-run");
  EXPECT_EQ(testing::CountEntries(tmp_.path(), "argocd-values-"), 0);
}

TEST_F(HelmManagerTest, RegisteredRepositoryIsFineAnyOtherRepositoryFailureIsNot) {
  fake_->On("helm repo add", {1, "", "Error: repository name (argo) already exists, please specify a different name"});
  EXPECT_TRUE(helm_.InstallArgoCDWithProgress(shared::Context::Background(), Settings()));

  auto fake = std::make_shared<FakeExecutor>();
  fake->On("helm repo add", {1, "", "Error: looks like the repository cannot be reached"});
  auto failed = HelmManager(fake, HelmManager::Options{tmp_.path()})
                    .InstallArgoCDWithProgress(shared::Context::Background(), Settings());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message().rfind("failed to add ArgoCD repository: ", 0), 0u) << failed.error().message();
  EXPECT_EQ(fake->Lines().size(), 1u);
}

TEST_F(HelmManagerTest, FailuresCarryHelmOutputAndRemoveTheValuesFile) {
  struct Case {
    const char* failing;
    FakeReply reply;
    const char* prefix;
    const char* suffix;
  };
  const Case cases[] = {
      {"helm repo update", {1, "", ""}, "failed to update Helm repositories: ", "exit status 1"},
      {"helm upgrade", {1, "", "Error: timed out"}, "failed to install ArgoCD: ", "\nHelm output: Error: timed out"},
      {"helm upgrade", {1, "", ""}, "failed to install ArgoCD: ", "exit status 1"},
  };
  for (const Case& c : cases) {
    auto fake = std::make_shared<FakeExecutor>();
    fake->On(c.failing, c.reply);
    HelmManager helm(fake, HelmManager::Options{tmp_.path()});
    auto status = helm.InstallArgoCDWithProgress(shared::Context::Background(), Settings());
    ASSERT_FALSE(status) << c.failing;
    const std::string& text = status.error().message();
    EXPECT_EQ(text.rfind(c.prefix, 0), 0u) << text;
    EXPECT_TRUE(text.ends_with(c.suffix)) << text;
    EXPECT_EQ(testing::CountEntries(tmp_.path(), "argocd-values-"), 0) << c.failing;
  }
}

TEST_F(HelmManagerTest, CancellationIsReportedAsTheInterruptionItself) {
  auto [ctx, cancel] = shared::WithCancel(shared::Context::Background());
  fake_->OnCall("helm upgrade", [&cancel = cancel](const ExecuteOptions&) {
    cancel();
    return FakeReply{-1, "", "signal: terminated"};
  });
  auto status = helm_.InstallArgoCDWithProgress(ctx, Settings());
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "context canceled");
  EXPECT_TRUE(shared::IsInterrupted(status.error()));
  EXPECT_TRUE(shared::is(status.error(), shared::ContextCanceled()));
  EXPECT_EQ(testing::CountEntries(tmp_.path(), "argocd-values-"), 0);
}

TEST_F(HelmManagerTest, VerboseProgressLines) {
  ChartInstallConfig config = Settings(true);
  config.Verbose = true;
  ASSERT_TRUE(helm_.InstallArgoCDWithProgress(shared::Context::Background(), config));
  const std::string& text = out_.text();
  EXPECT_NE(text.find("   Version: 8.2.7"), std::string::npos) << text;
  EXPECT_NE(text.find("   Namespace: argocd"), std::string::npos);
  EXPECT_NE(text.find("   Values file: " + tmp_.path().string() + "/argocd-values-"), std::string::npos);
  EXPECT_NE(text.find("🔍 Running in dry-run mode..."), std::string::npos);
  EXPECT_NE(text.find("Executing: helm upgrade --install argo-cd"), std::string::npos);
}

TEST_F(HelmManagerTest, ClusterNamesThatAreNoClusterRunNothing) {
  for (const char* name : {"", "--all", "-n", " dev", "dev;rm"}) {
    ChartInstallConfig config = Settings();
    config.ClusterName = name;
    EXPECT_FALSE(helm_.InstallArgoCDWithProgress(shared::Context::Background(), config)) << name;
    config.AppOfApps = NewAppOfAppsConfig();
    EXPECT_FALSE(helm_.InstallAppOfAppsFromLocal(shared::Context::Background(), config, "", "")) << name;
  }
  EXPECT_TRUE(fake_->Lines().empty());
}

ChartInstallConfig AppSettings(bool dry_run) {
  ChartInstallConfig config = Settings(dry_run);
  config.AppOfApps = NewAppOfAppsConfig();
  config.AppOfApps->ChartPath = "/tmp/clone/manifests/app-of-apps";
  config.AppOfApps->ValuesFile = "helm-values-tmp.yaml";
  return config;
}

TEST_F(HelmManagerTest, AppOfAppsCertificatePairsOnlyWhenBothFilesExist) {
  const std::string cert = (tmp_ / "localhost.pem").string();
  const std::string key = (tmp_ / "localhost-key.pem").string();
  const std::string base =
      "helm upgrade --install app-of-apps /tmp/clone/manifests/app-of-apps --namespace argocd --wait --timeout 60m "
      "-f helm-values-tmp.yaml --kube-context k3d-dev";

  testing::WriteFile(cert, "cert");
  ASSERT_TRUE(helm_.InstallAppOfAppsFromLocal(shared::Context::Background(), AppSettings(false), cert, key));
  EXPECT_EQ(fake_->Lines().back(), base);

  testing::WriteFile(key, "key");
  ASSERT_TRUE(helm_.InstallAppOfAppsFromLocal(shared::Context::Background(), AppSettings(true), cert, key));
  EXPECT_EQ(fake_->Lines().back(),
            base + " --set-file deployment.oss.ingress.localhost.tls.cert=" + cert +
                " --set-file deployment.oss.ingress.localhost.tls.key=" + key +
                " --set-file deployment.saas.ingress.localhost.tls.cert=" + cert +
                " --set-file deployment.saas.ingress.localhost.tls.key=" + key + " --dry-run");
}

TEST_F(HelmManagerTest, AppOfAppsSettingsErrors) {
  ChartInstallConfig config = Settings();
  auto status = helm_.InstallAppOfAppsFromLocal(shared::Context::Background(), config, "", "");
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "app-of-apps configuration is required");
  config.AppOfApps = AppOfAppsConfig{};
  status = helm_.InstallAppOfAppsFromLocal(shared::Context::Background(), config, "", "");
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "chart path is required for app-of-apps installation");

  fake_->On("helm upgrade", {1, "", "Error: values: token https://x-access-token:s3cr3t@example.com"});
  status = helm_.InstallAppOfAppsFromLocal(shared::Context::Background(), AppSettings(false), "", "");
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message().rfind("failed to install app-of-apps: ", 0), 0u);
  EXPECT_EQ(status.error().message().find("s3cr3t"), std::string::npos) << status.error().message();
  EXPECT_NE(shared::as<HelmError>(status.error()), nullptr);
}

}  // namespace
}  // namespace nimbrel::chart
