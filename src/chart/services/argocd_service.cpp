#include "chart/services/argocd_service.h"

#include "chart/errors/chart_errors.h"
#include "shared/ui/terminal.h"

namespace nimbrel::chart {

ArgoCD::ArgoCD(std::shared_ptr<HelmManager> helm_manager, PathResolver path_resolver,
               std::shared_ptr<ApplicationsWaiter> waiter, std::string cluster_name)
    : helm_manager_(std::move(helm_manager)),
      path_resolver_(std::move(path_resolver)),
      waiter_(std::move(waiter)),
      cluster_name_(std::move(cluster_name)) {}

shared::Status ArgoCD::Install(const shared::Context& ctx, const ChartInstallConfig& config) {
  if (auto installed = helm_manager_->InstallArgoCDWithProgress(ctx, config); !installed) {
    return shared::Fail(WithCluster(WrapAsChartError("installation", "ArgoCD", installed.error()), config.ClusterName));
  }
  shared::ui::Success("ArgoCD installed");
  return shared::Ok();
}

shared::Result<bool> ArgoCD::IsInstalled(const shared::Context& ctx) {
  return helm_manager_->IsChartInstalled(
      ctx, {cluster_name_, std::string(kArgoCDRelease), std::string(kArgoCDNamespace)});
}

shared::Result<ChartInfo> ArgoCD::GetStatus(const shared::Context& ctx) {
  return helm_manager_->GetChartStatus(ctx,
                                      {cluster_name_, std::string(kArgoCDRelease), std::string(kArgoCDNamespace)});
}

shared::Status ArgoCD::WaitForApplications(const shared::Context& ctx, const ChartInstallConfig& config) {
  if (!waiter_) return shared::Fail("no readiness wait configured for the ArgoCD applications");
  return waiter_->WaitForApplications(ctx, config);
}

std::shared_ptr<ArgoCD> NewArgoCD(std::shared_ptr<HelmManager> helm_manager, PathResolver path_resolver,
                                  std::shared_ptr<ApplicationsWaiter> waiter, std::string cluster_name) {
  return std::make_shared<ArgoCD>(std::move(helm_manager), std::move(path_resolver), std::move(waiter),
                                  std::move(cluster_name));
}

}  // namespace nimbrel::chart
