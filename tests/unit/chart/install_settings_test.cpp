#include <gtest/gtest.h>

#include <sys/stat.h>

#include "chart/config/config_service.h"
#include "chart/config/path_resolver.h"
#include "chart/models/chart_install_config.h"
#include "chart/models/installation_request.h"
#include "chart_test_support.h"
#include "config/repository_url.h"
#include "support/output_capture.h"

namespace nimbrel::chart {
namespace {

using testing::TempDir;
using testing::WriteFile;

struct GitURLCase {
  const char* name;
  const char* repo;
  const char* expected;
};

class GetGitURL : public ::testing::TestWithParam<GitURLCase> {};

TEST_P(GetGitURL, RemovesOneTrailingGitSuffix) {
  AppOfAppsConfig app = NewAppOfAppsConfig();
  app.GitHubRepo = GetParam().repo;
  EXPECT_EQ(app.GetGitURL(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, GetGitURL,
    ::testing::Values(
        GitURLCase{"WithSuffix", "https://example.com/org/charts.git",
                   "git+https://example.com/org/charts@manifests/app-of-apps?ref=main"},
        GitURLCase{"WithoutSuffix", "https://example.com/org/charts",
                   "git+https://example.com/org/charts@manifests/app-of-apps?ref=main"},
        GitURLCase{"DoubleSuffix", "https://example.com/org/charts.git.git",
                   "git+https://example.com/org/charts.git@manifests/app-of-apps?ref=main"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(AppOfAppsConfig, Defaults) {
  const AppOfAppsConfig app = NewAppOfAppsConfig();
  EXPECT_EQ(app.GitHubRepo, config::kOSSTenantChartsRepository);
  EXPECT_EQ(app.GitHubBranch, "main");
  EXPECT_EQ(app.ChartPath, "manifests/app-of-apps");
  EXPECT_EQ(app.Namespace, "argocd");
  EXPECT_EQ(app.Timeout, std::chrono::minutes(60));
  EXPECT_TRUE(app.CertDir.empty());
  EXPECT_TRUE(app.ValuesFile.empty());

  const InstallationRequest request = DefaultInstallationRequest();
  EXPECT_EQ(request.GitHubRepo, config::kOSSTenantChartsRepository);
  EXPECT_EQ(request.GitHubBranch, "main");
  EXPECT_FALSE(request.NonInteractive);
}

TEST(ChartInstallConfig, HasAppOfAppsNeedsARepository) {
  ChartInstallConfig config;
  EXPECT_FALSE(config.HasAppOfApps());
  config.AppOfApps = AppOfAppsConfig{};
  EXPECT_FALSE(config.HasAppOfApps());
  config.AppOfApps->GitHubRepo = "https://example.com/charts.git";
  EXPECT_TRUE(config.HasAppOfApps());
}

PathResolver ResolverWith(std::optional<std::string> home, std::optional<std::string> cwd) {
  return PathResolver(PathResolver::Options{[home] { return home; }, [cwd] { return cwd; }});
}

TEST(PathResolver, CertificateDirectoryUnderHomeIsCreated) {
  TempDir home;
  const PathResolver resolver = ResolverWith(home.path().string(), "/nowhere");
  const std::string dir = resolver.GetCertificateDirectory();
  EXPECT_EQ(dir, (home.path() / ".config/nimbrel/certs").string());
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  const CertificateFiles files = resolver.GetCertificateFiles();
  EXPECT_EQ(files.CertFile, dir + "/localhost.pem");
  EXPECT_EQ(files.KeyFile, dir + "/localhost-key.pem");
}

TEST(PathResolver, FallsBackToWorkingDirectoryThenToNothing) {
  TempDir cwd;
  const PathResolver no_home = ResolverWith(std::nullopt, cwd.path().string());
  EXPECT_EQ(no_home.GetCertificateDirectory(), (cwd.path() / "internal/chart/prerequisites/certs").string());
  EXPECT_FALSE(std::filesystem::exists(cwd.path() / "internal"));

  const PathResolver nothing = ResolverWith(std::nullopt, std::nullopt);
  EXPECT_EQ(nothing.GetCertificateDirectory(), "");
  EXPECT_EQ(nothing.GetCertificateFiles().CertFile, "localhost.pem");
  EXPECT_EQ(nothing.GetCertificateFiles().KeyFile, "localhost-key.pem");
}

TEST(PathResolver, FixedPaths) {
  const PathResolver resolver = ResolverWith(std::nullopt, std::nullopt);
  EXPECT_EQ(resolver.GetHelmValuesFile(), "./helm-values.yaml");
  EXPECT_EQ(resolver.GetManifestsDirectory(), "cli/internal/chart/manifests");
  EXPECT_EQ(resolver.GetArgocdValuesFile(), "cli/internal/chart/manifests/argocd-values.yaml");
}

TEST(ConfigService, InitializeCreatesTheCertificateDirectory) {
  TempDir home;
  const Service service(ResolverWith(home.path().string(), std::nullopt));
  ASSERT_TRUE(service.Initialize());
  EXPECT_TRUE(std::filesystem::is_directory(home.path() / ".config/nimbrel/certs"));
}

constexpr const char* kValuesWithBranches = R"(deployment:
  oss:
    enabled: true
    repository:
      branch: oss-feature
  saas:
    enabled: false
    repository:
      branch: saas-feature
)";

struct BranchCase {
  const char* name;
  const char* values;  // nullptr: no file
  const char* mode;
  const char* flag_branch;
  const char* expected;
};

class BranchLookup : public ::testing::TestWithParam<BranchCase> {};

TEST_P(BranchLookup, ValuesFileBranchWinsOverTheFlag) {
  TempDir dir;
  const std::string values_path = (dir / "helm-values-tmp.yaml").string();
  if (GetParam().values != nullptr) WriteFile(values_path, GetParam().values);
  const Builder builder(Service(ResolverWith(dir.path().string(), std::nullopt)));
  InstallationRequest req;
  req.GitHubBranch = GetParam().flag_branch;
  auto config = builder.BuildInstallConfigWithCustomHelmPath(req, "dev", "https://example.com/charts.git", values_path,
                                                             GetParam().mode);
  ASSERT_TRUE(config);
  ASSERT_TRUE(config->AppOfApps);
  EXPECT_EQ(config->AppOfApps->GitHubBranch, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, BranchLookup,
    ::testing::Values(BranchCase{"OssReadsOssBranch", kValuesWithBranches, "oss", "main", "oss-feature"},
                      BranchCase{"SaasTenantReadsOssBranch", kValuesWithBranches, "saas", "main", "oss-feature"},
                      BranchCase{"SaasSharedReadsSaasBranch", kValuesWithBranches, "saas-shared", "main",
                                 "saas-feature"},
                      BranchCase{"NoModeReadsOssBranch", kValuesWithBranches, "", "main", "oss-feature"},
                      BranchCase{"EmptyBranchKeepsFlag", "deployment: {oss: {repository: {branch: ''}}}\n", "oss",
                                 "release", "release"},
                      BranchCase{"MissingFileKeepsFlag", nullptr, "oss", "release", "release"},
                      BranchCase{"BrokenYamlKeepsFlag", "deployment: [unclosed\n", "oss", "release", "release"},
                      BranchCase{"EmptyFlagStaysEmpty", "other: 1\n", "oss", "", ""}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Builder, SettingsFromOptions) {
  TempDir home;
  const Builder builder(Service(ResolverWith(home.path().string(), std::nullopt)));
  InstallationRequest req;
  req.DryRun = true;
  req.NonInteractive = true;
  req.GitHubBranch = "main";
  const std::string repo = "https://example.com/charts.git";
  const std::string values_path = (home / "missing.yaml").string();

  auto config = builder.BuildInstallConfigWithCustomHelmPath(req, "dev", repo, values_path, "");
  ASSERT_TRUE(config);
  EXPECT_EQ(config->ClusterName, "dev");
  EXPECT_TRUE(config->DryRun);
  EXPECT_TRUE(config->Silent);
  EXPECT_TRUE(config->NonInteractive);
  ASSERT_TRUE(config->HasAppOfApps());
  EXPECT_EQ(config->AppOfApps->CertDir, (home.path() / ".config/nimbrel/certs").string());
  EXPECT_EQ(config->AppOfApps->ValuesFile, values_path);
  EXPECT_EQ(config->AppOfApps->ChartPath, "manifests/app-of-apps");

  // An explicit certificate directory is kept.
  req.CertDir = "/srv/certs";
  config = builder.BuildInstallConfigWithCustomHelmPath(req, "dev", repo, values_path, "");
  ASSERT_TRUE(config);
  EXPECT_EQ(config->AppOfApps->CertDir, "/srv/certs");

  // No repository: only ArgoCD.
  config = builder.BuildInstallConfigWithCustomHelmPath(req, "dev", "", values_path, "");
  ASSERT_TRUE(config);
  EXPECT_FALSE(config->AppOfApps);
  EXPECT_FALSE(config->HasAppOfApps());
}

TEST(Builder, VerboseSaysWhereTheBranchCameFrom) {
  TempDir dir;
  WriteFile(dir / "values.yaml", kValuesWithBranches);
  const Builder builder(Service(ResolverWith(dir.path().string(), std::nullopt)));
  InstallationRequest req;
  req.Verbose = true;
  req.GitHubBranch = "main";
  const std::string repo = "https://example.com/charts.git";
  {
    testing::OutputCapture out;
    ASSERT_TRUE(builder.BuildInstallConfigWithCustomHelmPath(req, "", repo, (dir / "values.yaml").string(), ""));
    EXPECT_NE(out.text().find("📥 Using branch 'oss-feature' from Helm values"), std::string::npos) << out.text();
  }
  // A branch from the file is outside text: its escape sequences never reach the terminal.
  WriteFile(dir / "values.yaml", "deployment:\n  oss:\n    repository:\n      branch: \"a\\e]0;owned\\a\\nb\"\n");
  {
    testing::OutputCapture out;
    ASSERT_TRUE(builder.BuildInstallConfigWithCustomHelmPath(req, "", repo, (dir / "values.yaml").string(), ""));
    EXPECT_NE(out.text().find("📥 Using branch 'a\uFFFD]0;owned\uFFFD\uFFFDb' from Helm values"), std::string::npos)
        << out.text();
  }
  testing::OutputCapture out;
  ASSERT_TRUE(builder.BuildInstallConfigWithCustomHelmPath(req, "", repo, (dir / "none.yaml").string(), ""));
  EXPECT_NE(out.text().find("📥 Using default branch 'main'"), std::string::npos) << out.text();
}

}  // namespace
}  // namespace nimbrel::chart
