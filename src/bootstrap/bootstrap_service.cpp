#include "bootstrap/bootstrap_service.h"

#include "chart/services/chart_service.h"
#include "cluster/cluster_service.h"
#include "cluster/models/cluster_config.h"
#include "shared/report/error_handler.h"
#include "shared/text/strings.h"
#include "shared/ui/terminal.h"

namespace nimbrel::bootstrap {

shared::Status Service::Execute(const shared::Context& ctx, const BootstrapOptions& options) const {
  return shared::report::HandleGlobalError(bootstrap(ctx, options), options.Verbose);
}

shared::Status Service::bootstrap(const shared::Context& ctx, const BootstrapOptions& options) const {
  const std::string trimmed(shared::text::TrimSpace(options.ClusterName));
  const std::string name = trimmed.empty() ? std::string(cluster::kDefaultClusterName) : trimmed;
  if (auto created = cluster::CreateClusterWithPrerequisitesNonInteractive(ctx, name, options.Verbose,
                                                                           options.NonInteractive);
      !created) {
    return shared::Fail(shared::Wrap("failed to create cluster", created.error()));
  }
  shared::ui::Println();
  shared::ui::Println();
  if (auto installed = installChartWithMode(ctx, name, options); !installed) {
    return shared::Fail(shared::Wrap("failed to install charts", installed.error()));
  }
  return shared::Ok();
}

shared::Status Service::installChartWithMode(const shared::Context& ctx, const std::string& cluster_name,
                                             const BootstrapOptions& options) const {
  chart::InstallationRequest req = chart::DefaultInstallationRequest();
  req.Args = {cluster_name};
  req.Verbose = options.Verbose;
  req.DeploymentMode = options.DeploymentMode;
  req.NonInteractive = options.NonInteractive;
  chart::WorkflowOptions workflow;
  workflow.NewExecutor = options.NewExecutor;
  workflow.WaitTimings = options.WaitTimings;
  return chart::InstallChartsWithConfigContext(ctx, req, std::move(workflow));
}

}  // namespace nimbrel::bootstrap
