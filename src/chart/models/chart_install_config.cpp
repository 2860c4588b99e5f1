/*
 * Supplies the default app-of-apps source, formats it as a git address for the chart, and picks
 * the kube context a run targets.
 */
#include "chart/models/chart_install_config.h"

#include <fmt/format.h>

#include "cluster/models/cluster_name.h"
#include "config/repository_url.h"

namespace nimbrel::chart {

std::string AppOfAppsConfig::GetGitURL() const {
  constexpr std::string_view kGitSuffix = ".git";
  std::string_view repo = GitHubRepo;
  // Repository "charts.git", path "manifests/app-of-apps" and branch "main" give
  // "git+charts@manifests/app-of-apps?ref=main".
  if (repo.ends_with(kGitSuffix)) repo.remove_suffix(kGitSuffix.size());
  return fmt::format("git+{}@{}?ref={}", repo, ChartPath, GitHubBranch);
}

AppOfAppsConfig NewAppOfAppsConfig() {
  AppOfAppsConfig app;
  app.GitHubRepo = std::string(config::kOSSTenantChartsRepository);
  app.GitHubBranch = "main";
  app.ChartPath = "manifests/app-of-apps";
  app.Namespace = std::string(kArgoCDNamespace);
  app.Timeout = std::chrono::minutes(60);
  return app;
}

shared::Result<std::string> KubeContextOf(const ChartInstallConfig& config) {
  if (!config.Target) return cluster::KubeContext(config.ClusterName);
  // The context name is checked before it is handed out, so a bad one fails here.
  if (auto valid = kube::ValidateContextName(config.Target->Context); !valid) return shared::Fail(valid.error());
  return config.Target->Context;
}

}  // namespace nimbrel::chart
