#pragma once
// The chart installation from the command's request to the running platform:
// configuration (wizard, or the existing values file when non-interactive),
// cluster choice, confirmation, certificates, settings, then ArgoCD, the
// app-of-apps chart and the readiness wait under the installation retry
// policy and a one-hour deadline. The temporary values file is removed on
// every way out.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "chart/config/config_service.h"
#include "chart/models/chart_install_config.h"
#include "chart/models/installation_request.h"
#include "chart/prerequisites/chart_tool_environment.h"
#include "chart/providers/argocd/readiness_wait_timings.h"
#include "chart/services/chart_services.h"
#include "cluster/cluster_service.h"
#include "config/chart_configuration.h"
#include "kube/target.h"
#include "shared/context/context.h"
#include "shared/error/error.h"
#include "shared/exec/command_executor.h"
#include "shared/report/phase_timer.h"
#include "shared/report/retry.h"

namespace nimbrel::chart {

using ExecutorFactory = std::function<std::shared_ptr<shared::exec::CommandExecutor>(bool dry_run, bool verbose)>;

// The factory's executor, or a real one when the factory is empty.
std::shared_ptr<shared::exec::CommandExecutor> NewExecutorFrom(const ExecutorFactory& factory, bool dry_run,
                                                               bool verbose);

// What the workflow is built from; every member has a working default, tests
// replace the ones they need.
struct WorkflowOptions {
  // The executors of the run: (dry_run, verbose). The chart programs get the
  // request's settings; the cluster listing and the readiness polling get
  // executors that never run dry (they only read). Empty: real executors.
  ExecutorFactory NewExecutor;
  // The interactive certificate refresh; empty: mkcert through the chart
  // prerequisites. Only an interruption fails it.
  std::function<shared::Status(const shared::Context&)> RegenerateCertificates;
  // The wait between installation attempts; empty: the context's wait.
  shared::report::RetryExecutor::Sleeper RetrySleeper;
  // The readiness wait's time scale.
  argocd::WaitTimings WaitTimings;
  // Certificates and values files.
  PathResolver Paths;
  // Where clones and the ArgoCD values file go; empty: the system's.
  std::string TempDir;
  // Hears of each phase the installation enters (the bootstrap's summary).
  shared::report::PhaseMarks Phases;
  // The machine the chart prerequisites and the certificate refresh look at;
  // empty: the real one, under the installation's context.
  std::optional<prerequisites::ChartToolEnvironment> Tools;
  // The target the command chose (--kube-context), guarded already; empty:
  // a k3d cluster picked from k3d's listing by the request's arguments.
  std::optional<kube::Target> Target;
};

// The options' machine, or the real one under `ctx`.
prerequisites::ChartToolEnvironment ToolsFrom(const WorkflowOptions& options, const shared::Context& ctx);

// ArgoCD, then (when the settings name a repository) the app-of-apps chart
// and the readiness wait. An interruption comes back as it is.
class Installer {
 public:
  Installer(std::shared_ptr<ArgoCDService> argocd, std::shared_ptr<AppOfAppsService> app_of_apps,
            shared::report::PhaseMarks phases = {})
      : argocd_(std::move(argocd)), app_of_apps_(std::move(app_of_apps)), phases_(std::move(phases)) {}

  shared::Status InstallChartsWithContext(const shared::Context& ctx, ChartInstallConfig& config);

 private:
  std::shared_ptr<ArgoCDService> argocd_;
  std::shared_ptr<AppOfAppsService> app_of_apps_;
  shared::report::PhaseMarks phases_;
};

class InstallationWorkflow {
 public:
  explicit InstallationWorkflow(WorkflowOptions options);

  // Outcomes beside plain errors: no cluster at all (or an abandoned
  // choice) and a declined confirmation end as already reported failures
  // (status 1) after their message; a cancelled context is
  // shared::Interrupted().
  shared::Status ExecuteWithContext(const shared::Context& ctx, const InstallationRequest& req);

 private:
  shared::Result<config::ChartConfiguration> obtainConfiguration(const InstallationRequest& req);
  shared::Result<config::ChartConfiguration> loadExistingConfiguration(const std::string& deployment_mode_str);
  shared::Result<std::string> selectCluster(const shared::Context& ctx, const InstallationRequest& req);
  shared::Result<ChartInstallConfig> buildConfiguration(const InstallationRequest& req,
                                                        const std::string& cluster_name,
                                                        const config::ChartConfiguration& chart_config) const;
  shared::Status performInstallation(const shared::Context& ctx, ChartInstallConfig config);
  shared::Status performInstallationWithRetry(const shared::Context& parent_ctx, const ChartInstallConfig& config);
  shared::Status confirmInstallationOnCluster(const std::string& cluster_name);
  // Before the first helm call, for a remote target only: what the cluster
  // must offer for the installation, checked before anything changes.
  // A remote target's preflight (kube/preflight.h): every check shown, the
  // installation refused with every problem before anything changes.
  shared::Status preflightBeforeFirstHelmCall(const shared::Context& ctx, const ChartInstallConfig& config);
  void regenerateCertificates(const shared::Context& ctx);

  WorkflowOptions options_;
};

}  // namespace nimbrel::chart
