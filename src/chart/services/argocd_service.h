#pragma once
// Installs ArgoCD and waits for its applications through the readiness wait.

#include <memory>

#include "chart/config/path_resolver.h"
#include "chart/providers/argocd/readiness_wait.h"
#include "chart/providers/helm/helm_manager.h"
#include "chart/services/chart_services.h"

namespace nimbrel::chart {

class ArgoCD final : public ArgoCDService {
 public:
  ArgoCD(std::shared_ptr<HelmManager> helm_manager, PathResolver path_resolver, argocd::Manager readiness_wait);

  // InstallArgoCDWithProgress; a failure becomes the chart error
  // "installation"/"ArgoCD" on the settings' cluster. Prints "ArgoCD installed".
  shared::Status Install(const shared::Context& ctx, const ChartInstallConfig& config) override;
  // The readiness wait (argocd::Manager::WaitForApplications).
  shared::Status WaitForApplications(const shared::Context& ctx, const ChartInstallConfig& config) override;

 private:
  std::shared_ptr<HelmManager> helm_manager_;
  PathResolver path_resolver_;
  argocd::Manager readiness_wait_;
};

// `wait_executor` runs the readiness wait's polling: it should never run dry
// and never trace (the polling is not the user's business, even in verbose
// mode). `timings` is the wait's time scale.
std::shared_ptr<ArgoCD> NewArgoCD(std::shared_ptr<HelmManager> helm_manager, PathResolver path_resolver,
                                  std::shared_ptr<shared::exec::CommandExecutor> wait_executor,
                                  argocd::WaitTimings timings = {});

}  // namespace nimbrel::chart
