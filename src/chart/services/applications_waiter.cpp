/*
 * Turns the settings of an installation into the options of the ArgoCD manager's wait and hands
 * the wait to that manager. The options are built anew on each call from the caller's settings,
 * while the timings and the clock are those stored at construction.
 */
#include "chart/services/applications_waiter.h"

namespace nimbrel::chart {

argocd::WaitOptions WaitOptionsFor(const ChartInstallConfig& config, const argocd::WaitTimings& timings,
                                   const argocd::WaitClock& clock) {
  argocd::WaitOptions options;
  options.ClusterName = config.ClusterName;
  options.DryRun = config.DryRun;
  options.Verbose = config.Verbose;
  // Without a terminal dialogue there is nobody to watch a spinner.
  options.Silent = config.Silent || config.NonInteractive;
  options.Timings = timings;
  options.Clock = clock;
  return options;
}

shared::Status ManagerApplicationsWaiter::WaitForApplications(const shared::Context& ctx,
                                                              const ChartInstallConfig& config) {
  return manager_.WaitForApplications(ctx, WaitOptionsFor(config, timings_, clock_));
}

std::shared_ptr<ManagerApplicationsWaiter> NewManagerApplicationsWaiter(
    std::shared_ptr<shared::exec::CommandExecutor> executor, argocd::WaitTimings timings, argocd::WaitClock clock) {
  // The manager gets just the executor: the timings and the clock stay with the waiter and reach
  // the manager through the options of each wait.
  return std::make_shared<ManagerApplicationsWaiter>(argocd::NewManager(std::move(executor)), timings,
                                                     std::move(clock));
}

}  // namespace nimbrel::chart
