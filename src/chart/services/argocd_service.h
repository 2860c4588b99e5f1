#pragma once
// Installs ArgoCD and answers for its release; the readiness wait is
// delegated to the applications waiter.

#include <memory>
#include <string>

#include "chart/config/path_resolver.h"
#include "chart/providers/helm/helm_manager.h"
#include "chart/services/chart_services.h"

namespace nimbrel::chart {

class ArgoCD final : public ArgoCDService {
 public:
  // `cluster_name` is the cluster the release queries look at (installs
  // use the settings' ClusterName).
  ArgoCD(std::shared_ptr<HelmManager> helm_manager, PathResolver path_resolver,
         std::shared_ptr<ApplicationsWaiter> waiter, std::string cluster_name);

  // InstallArgoCDWithProgress; a failure becomes the chart error
  // "installation"/"ArgoCD" on the settings' cluster. Prints "ArgoCD installed".
  shared::Status Install(const shared::Context& ctx, const ChartInstallConfig& config) override;
  shared::Result<bool> IsInstalled(const shared::Context& ctx) override;
  shared::Result<ChartInfo> GetStatus(const shared::Context& ctx) override;
  shared::Status WaitForApplications(const shared::Context& ctx, const ChartInstallConfig& config) override;

 private:
  std::shared_ptr<HelmManager> helm_manager_;
  PathResolver path_resolver_;
  std::shared_ptr<ApplicationsWaiter> waiter_;
  std::string cluster_name_;
};

std::shared_ptr<ArgoCD> NewArgoCD(std::shared_ptr<HelmManager> helm_manager, PathResolver path_resolver,
                                  std::shared_ptr<ApplicationsWaiter> waiter, std::string cluster_name);

}  // namespace nimbrel::chart
