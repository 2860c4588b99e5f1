#pragma once
// Every helm command line of the chart installation: the ArgoCD release
// (with its generated values file) and the app-of-apps release from a local
// chart. Each command that reaches a cluster names its
// kube context (k3d-<cluster>) instead of trusting the current one.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "chart/models/chart_install_config.h"
#include "shared/context/context.h"
#include "shared/error/error.h"
#include "shared/exec/command_executor.h"

namespace nimbrel::chart {

// How the scratch ArgoCD values given to "helm upgrade" are named.
inline constexpr std::string_view kArgoCDValuesFilePrefix = "argocd-values-";

// The ArgoCD chart: repository "argo", chart "argo/argo-cd", version 8.2.7.
inline constexpr std::string_view kArgoHelmRepositoryName = "argo";
inline constexpr std::string_view kArgoHelmRepositoryURL = "https://argoproj.github.io/argo-helm";
inline constexpr std::string_view kArgoCDChart = "argo/argo-cd";
inline constexpr std::string_view kArgoCDChartVersion = "8.2.7";

// A failed helm run of ours; `Action` is what it was doing ("install ArgoCD").
struct HelmError final : shared::ErrorKind {
  std::string Action;
  explicit HelmError(std::string action) : Action(std::move(action)) {}
  [[nodiscard]] std::string_view TypeName() const override { return "*errors.HelmError"; }
};

class HelmManager {
 public:
  struct Options {
    // Where the ArgoCD values file is created; the system's temporary
    // directory when empty.
    std::filesystem::path TempDir;
  };

  explicit HelmManager(std::shared_ptr<shared::exec::CommandExecutor> executor, Options options = {});

  // ArgoCD into "argocd" on config.ClusterName, with a spinner (or a plain
  // message when silent or non-interactive). An already registered "argo"
  // repository is fine. The values file is removed on every way out.
  shared::Status InstallArgoCDWithProgress(const shared::Context& ctx, const ChartInstallConfig& config);
  // `helm upgrade --install app-of-apps <ChartPath> ...` with the two
  // certificate files passed as values when both exist.
  shared::Status InstallAppOfAppsFromLocal(const shared::Context& ctx, const ChartInstallConfig& config,
                                           const std::string& cert_file, const std::string& key_file);

 private:
  shared::Status addArgoRepository(const shared::Context& ctx, const std::vector<std::string>& kube_context);

  std::shared_ptr<shared::exec::CommandExecutor> executor_;
  std::filesystem::path temp_dir_;
};

inline std::shared_ptr<HelmManager> NewHelmManager(std::shared_ptr<shared::exec::CommandExecutor> executor) {
  return std::make_shared<HelmManager>(std::move(executor));
}

}  // namespace nimbrel::chart
