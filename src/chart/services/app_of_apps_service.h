#pragma once
// Installs the platform's app-of-apps chart: clone the chart repository,
// install the chart from the clone, remove the clone.

#include <future>
#include <memory>
#include <string>

#include "chart/config/path_resolver.h"
#include "chart/providers/git/repository.h"
#include "chart/providers/helm/helm_manager.h"
#include "chart/services/chart_services.h"
#include "shared/report/phase_timer.h"

namespace nimbrel::chart {

class AppOfApps final : public AppOfAppsService {
 public:
  AppOfApps(std::shared_ptr<HelmManager> helm_manager, std::shared_ptr<Repository> git_repo,
            PathResolver path_resolver, shared::report::PhaseMarks phases = {});
  // Waits until the clone of the last installation is removed.
  ~AppOfApps() override;
  AppOfApps(const AppOfApps&) = delete;
  AppOfApps& operator=(const AppOfApps&) = delete;

  // An empty branch of `config.AppOfApps` becomes "main" (left in the
  // settings). A missing branch is a BranchNotFoundError, passed up as is;
  // other clone failures are recoverable chart errors (retry after 10s);
  // helm failures are chart errors "installation"/"app-of-apps". The clone
  // is removed on every way out: after a failure before this returns, after
  // a success while the caller goes on (removing a few dozen files can take
  // a tenth of a second on a busy disk), finished before the next Install
  // and before the service ends. The certificates come from the settings'
  // CertDir, else from the default directory.
  shared::Status Install(const shared::Context& ctx, ChartInstallConfig& config) override;

 private:
  void removeCloneInBackground(const std::string& temp_dir);
  void finishCloneRemoval();

  std::shared_ptr<HelmManager> helm_manager_;
  std::shared_ptr<Repository> git_repo_;
  PathResolver path_resolver_;
  shared::report::PhaseMarks phases_;  // the clone, then the installation
  std::future<void> clone_removal_;  // the last successful installation's clone
};

std::shared_ptr<AppOfApps> NewAppOfApps(std::shared_ptr<HelmManager> helm_manager,
                                        std::shared_ptr<Repository> git_repo, PathResolver path_resolver,
                                        shared::report::PhaseMarks phases = {});

}  // namespace nimbrel::chart
