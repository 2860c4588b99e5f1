/*
 * Builds the `skaffold` subcommand and carries out its run. Parsing fills flag structs that the
 * command's closure keeps alive; the closure settles the target cluster first and then hands
 * everything to RunScaffold. RunScaffold gathers the executor, cluster listing, chart installer
 * and repository into one options object and starts the scaffold service with it. The chart
 * installation reaches that service as a callback, so the context it runs under is the one passed
 * with the call.
 */
#include <string>

#include "chart/services/chart_service.h"
#include "cli/args.h"
#include "cmd/cluster/command_setup.h"
#include "cmd/dev/dev_command.h"
#include "cmd/run_context.h"
#include "cmd/target_flags.h"
#include "config/deployment_mode.h"
#include "config/repository_url.h"
#include "dev/services/scaffold/scaffold_service.h"

namespace nimbrel::cmd {
namespace {

// The second line holds two tabs, as the help has always shown them.
constexpr const char* kSkaffoldLongHelp =
    "Scaffold Development Environment - Deploy services with hot reloading\n"
    "\t\t\n"
    "This command sets up a complete development environment by:\n"
    "  • Checking Skaffold prerequisites\n"
    "  • Bootstrapping a cluster with autosync disabled for development\n"
    "  • Running Skaffold for live code reloading and development\n\n"
    "The scaffold command manages the full development lifecycle:\n"
    "  • Prerequisites validation (Skaffold installation)\n"
    "  • Cluster bootstrap with development-friendly settings\n"
    "  • Live reloading and hot deployment capabilities\n"
    "  • Integration with existing Nimbrel infrastructure\n\n"
    "Examples:\n"
    "  nimbrel dev skaffold                    # Interactive cluster creation and scaffolding\n"
    "  nimbrel dev skaffold my-dev-cluster    # Scaffold with specific cluster name\n"
    "  nimbrel dev skaffold --port 8080       # Custom local development port";

// Only registers where parsing will store each value, so `flags` must stay at the same address
// until the command line has been parsed.
void bindScaffoldFlags(cli::FlagSet& set, dev::ScaffoldFlags& flags) {
  set.Int(&flags.Port, "port", "", 8080, "Local development port");
  set.String(&flags.Namespace, "namespace", "", "", "Kubernetes namespace to deploy to");
  set.String(&flags.Image, "image", "", "", "Docker image to use for the service");
  set.String(&flags.SyncLocal, "sync-local", "", "", "Local directory to sync to the container");
  set.String(&flags.SyncRemote, "sync-remote", "", "", "Remote directory to sync files to");
  set.Bool(&flags.SkipBootstrap, "skip-bootstrap", "", false, "Skip bootstrapping cluster");
  set.String(&flags.HelmValuesFile, "helm-values", "", "", "Custom Helm values file for bootstrap");
}

}  // namespace

// The returned callback owns its copy of `workflow` and so may outlive the caller's variable. What
// `workflow` itself refers to, such as the command captured by NewExecutor in RunScaffold, must
// still be alive whenever the callback runs.
dev::scaffold::ChartInstaller DevChartInstaller(chart::WorkflowOptions workflow) {
  return [workflow = std::move(workflow)](const shared::Context& ctx,
                                          const dev::scaffold::ChartInstallRequest& request) {
    // Every program of the installation runs under `ctx`: when the chart
    // phase's limit passes or the user interrupts, the executor ends their
    // process groups and the installation returns.
    return chart::InstallChartsWithConfigContext(ctx, request, workflow);
  };
}

std::unique_ptr<cli::Command> GetScaffoldCmd(std::shared_ptr<const DevGlobalFlags> global) {
  auto cmd = std::make_unique<cli::Command>("skaffold [cluster-name]");
  cmd->short_help = "Deploy development versions of services with live reloading";
  cmd->long_help = kSkaffoldLongHelp;
  cmd->args = cli::MaximumNArgs(1);
  // Shared, because this function returns before parsing: the flag set writes into both structs
  // later, and the run closure's copies of the pointers keep them alive as long as the closure
  // exists.
  auto flags = std::make_shared<dev::ScaffoldFlags>();
  auto target_flags = std::make_shared<TargetFlags>();
  bindScaffoldFlags(cmd->Flags(), *flags);
  AddTargetFlags(cmd->Flags(), *target_flags, /*changes_cluster=*/true);
  cmd->run = [flags, global, target_flags](cli::Command& self, const std::vector<std::string>& args) -> shared::Status {
    // The chart phase (auto-sync off) and Skaffold's deployments both change
    // the cluster: one guard before either.
    auto target = ChooseRunTarget(self, *target_flags, args, /*interactive=*/true);
    if (!target) return shared::Fail(target.error());
    return RunScaffold(self, args, *global, *flags, *target);
  };
  return cmd;
}

// Gives the chart phase and the scaffold service the same `target`, so both are pointed at the
// cluster chosen before the run.
shared::Status RunScaffold(cli::Command& cmd, const std::vector<std::string>& args, const DevGlobalFlags& global,
                           const dev::ScaffoldFlags& flags, const std::optional<kube::Target>& target) {
  chart::WorkflowOptions workflow;
  workflow.Target = target;
  // The two switches come from whoever calls the factory, not from `global`, unlike the executor
  // made below.
  workflow.NewExecutor = [&cmd](bool dry_run, bool verbose) { return NewExecutor(cmd, dry_run, verbose); };
  workflow.WaitTimings = GetRunContext(cmd).wait_timings;

  auto executor = NewExecutor(cmd, global.DryRun, global.Verbose);
  // Listing only: the group's dry-run never applies to it.
  auto clusters = GetCommandService(cmd, CommonFlags{});
  dev::scaffold::ScaffoldOptions options;
  options.Verbose = global.Verbose;
  // A borrowed pointer: `clusters` keeps ownership and, as a local, lives until the workflow below
  // has returned.
  options.Clusters = clusters.get();
  options.Target = target;
  options.Executor = std::move(executor);
  options.InstallCharts = DevChartInstaller(std::move(workflow));
  options.Repository = std::string(config::GetRepositoryURL(config::DeploymentMode{"oss"}));
  return dev::scaffold::NewService(std::move(options))->RunScaffoldWorkflow(GetRunContext(cmd).ctx, args, flags);
}

}  // namespace nimbrel::cmd
