#pragma once
// The ArgoCD service's readiness wait, served by the ArgoCD provider's
// manager: the installation settings become the wait's options.

#include <memory>

#include "chart/providers/argocd/manager.h"
#include "chart/providers/argocd/wait_options.h"
#include "chart/services/chart_services.h"

namespace nimbrel::chart {

class ManagerApplicationsWaiter final : public ApplicationsWaiter {
 public:
  // `timings` and `clock` are the wait's time scale (tests shrink it).
  ManagerApplicationsWaiter(argocd::Manager manager, argocd::WaitTimings timings = {},
                            argocd::WaitClock clock = argocd::RealWaitClock())
      : manager_(std::move(manager)), timings_(timings), clock_(std::move(clock)) {}

  shared::Status WaitForApplications(const shared::Context& ctx, const ChartInstallConfig& config) override;

 private:
  argocd::Manager manager_;
  argocd::WaitTimings timings_;
  argocd::WaitClock clock_;
};

// The wait options of one installation's settings.
argocd::WaitOptions WaitOptionsFor(const ChartInstallConfig& config, const argocd::WaitTimings& timings,
                                   const argocd::WaitClock& clock);

std::shared_ptr<ManagerApplicationsWaiter> NewManagerApplicationsWaiter(
    std::shared_ptr<shared::exec::CommandExecutor> executor, argocd::WaitTimings timings = {},
    argocd::WaitClock clock = argocd::RealWaitClock());

}  // namespace nimbrel::chart
