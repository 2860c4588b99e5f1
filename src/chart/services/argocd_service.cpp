/*
 * Puts the ArgoCD release and the wait for its applications behind one service. The release goes
 * through the helm manager and the wait through a manager of its own, which NewArgoCD builds on a
 * separate executor. Neither method checks that the other has run, so the order is up to the
 * caller.
 */
#include "chart/services/argocd_service.h"

#include "chart/errors/chart_errors.h"
#include "shared/ui/terminal.h"

namespace nimbrel::chart {

ArgoCD::ArgoCD(std::shared_ptr<HelmManager> helm_manager, PathResolver path_resolver, argocd::Manager readiness_wait)
    : helm_manager_(std::move(helm_manager)),
      path_resolver_(std::move(path_resolver)),
      readiness_wait_(std::move(readiness_wait)) {}

shared::Status ArgoCD::Install(const shared::Context& ctx, const ChartInstallConfig& config) {
  if (auto installed = helm_manager_->InstallArgoCDWithProgress(ctx, config); !installed) {
    return shared::Fail(WithCluster(WrapAsChartError("installation", "ArgoCD", installed.error()), config.ClusterName));
  }
  // The helm manager has stopped its spinner by the time it returns, so this message gets a line
  // of its own.
  shared::ui::Success("ArgoCD installed");
  return shared::Ok();
}

shared::Status ArgoCD::WaitForApplications(const shared::Context& ctx, const ChartInstallConfig& config) {
  // Unlike a failed Install, an error of the wait goes up as it is, without the chart error or the
  // cluster added here.
  return readiness_wait_.WaitForApplications(ctx, config);
}

std::shared_ptr<ArgoCD> NewArgoCD(std::shared_ptr<HelmManager> helm_manager, PathResolver path_resolver,
                                  std::shared_ptr<shared::exec::CommandExecutor> wait_executor,
                                  argocd::WaitTimings timings) {
  return std::make_shared<ArgoCD>(std::move(helm_manager), std::move(path_resolver),
                                  argocd::NewManager(std::move(wait_executor), timings));
}

}  // namespace nimbrel::chart
