#pragma once
// `nimbrel dev` (alias d): the Telepresence intercept and the Skaffold
// development loop.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chart/services/installation_workflow.h"
#include "cli/command.h"
#include "dev/models/intercept_flags.h"
#include "dev/models/scaffold_flags.h"
#include "dev/services/scaffold/chart_installer.h"
#include "kube/target.h"
#include "shared/context/context.h"
#include "shared/error/error.h"

namespace nimbrel::cmd {

// The group's persistent flags; they take the place of the root's inside it.
struct DevGlobalFlags {
  bool Verbose = false;
  bool Silent = false;  // accepted; changes nothing
  bool DryRun = false;
};

std::unique_ptr<cli::Command> GetDevCmd();
void AddGlobalFlags(cli::Command& cmd, DevGlobalFlags& flags);

std::unique_ptr<cli::Command> GetInterceptCmd(std::shared_ptr<const DevGlobalFlags> global);
std::unique_ptr<cli::Command> GetScaffoldCmd(std::shared_ptr<const DevGlobalFlags> global);

// The chart installation the Skaffold loop reinstalls the platform with:
// the chart prerequisites, then the installation workflow, built from
// `workflow` (its executors), all under the context the loop hands in.
dev::scaffold::ChartInstaller DevChartInstaller(chart::WorkflowOptions workflow);

// `target`: the context chosen with --kube-context; none: a k3d cluster.
shared::Status RunIntercept(cli::Command& cmd, const std::vector<std::string>& args, const DevGlobalFlags& global,
                            const dev::InterceptFlags& flags, const std::optional<kube::Target>& target = {});
// With a target, no cluster is picked and kubectl's current context is left
// alone: every call names the target's context.
shared::Status RunInteractiveIntercept(cli::Command& cmd, const shared::Context& ctx,
                                       const shared::Context& cleanup_ctx, bool verbose, bool dry_run,
                                       const std::optional<kube::Target>& target = {});
// The chosen cluster; no cluster at all prints how to create one and ends
// with status 1.
shared::Result<std::string> SelectClusterForIntercept(cli::Command& cmd, bool verbose);
shared::Status SetKubectlContext(cli::Command& cmd, const shared::Context& ctx, const std::string& cluster_name,
                                 bool verbose);
shared::Status RunScaffold(cli::Command& cmd, const std::vector<std::string>& args, const DevGlobalFlags& global,
                           const dev::ScaffoldFlags& flags, const std::optional<kube::Target>& target = {});

}  // namespace nimbrel::cmd
