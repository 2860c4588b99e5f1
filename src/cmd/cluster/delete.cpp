#include "cli/args.h"
#include "cluster/ui/operations_ui.h"
#include "cmd/cluster/actions.h"
#include "cmd/cluster/command_service.h"
#include "cmd/cluster/command_setup.h"
#include "cmd/cluster/flags.h"
#include "shared/report/error_handler.h"

namespace nimbrel::cmd {

std::unique_ptr<cli::Command> NewDeleteCmd() {
  InitGlobalFlags();
  auto cmd = std::make_unique<cli::Command>("delete [NAME]");
  cmd->short_help = "Delete a Kubernetes cluster";
  cmd->long_help =
      "Delete a Kubernetes cluster and clean up all associated resources.\n\n"
      "Stops intercepts, deletes cluster, cleans up Docker resources,\n"
      "and removes cluster configuration.\n\n"
      "Examples:\n"
      "  nimbrel cluster delete my-cluster\n"
      "  nimbrel cluster delete my-cluster --force\n"
      "  nimbrel cluster delete  # interactive selection";
  cmd->args = cli::MaximumNArgs(1);
  cmd->pre_run = [](cli::Command&, const std::vector<std::string>&) {
    SyncGlobalFlags();
    return shared::Ok();
  };
  cmd->run = WrapCommandWithCommonSetup(RunDelete);
  AddDeleteFlags(*cmd);
  return cmd;
}

void AddDeleteFlags(cli::Command& cmd) {
  cmd.Flags().Bool(&GetGlobalFlags().Delete.Force, "force", "f", false, "Skip confirmation prompt");
}

shared::Status RunDelete(const Args& args) {
  auto service = GetCommandService();
  const FlagContainer& flags = GetGlobalFlags();
  const bool verbose = flags.Global.Verbose;

  auto clusters = service->ListClusters();
  if (!clusters) return shared::Fail(shared::Wrap("failed to list clusters", clusters.error()));

  const cluster::ui::OperationsUI screens;
  auto name = screens.SelectClusterForDelete(*clusters, args, flags.Delete.Force);
  if (!name) {
    shared::report::HandleGlobalError(name.error(), verbose);  // reports and ends the process
    return shared::Fail(name.error());
  }
  if (name->empty()) return shared::Ok();

  screens.ShowOperationStart("delete", *name);
  auto type = service->DetectClusterType(*name);
  if (!type) {
    screens.ShowOperationError("delete", *name, type.error());
    return shared::Fail(shared::Wrap("failed to detect cluster type", type.error()));
  }
  if (auto deleted = service->DeleteCluster(*name, *type, flags.Delete.Force); !deleted) {
    screens.ShowOperationError("delete", *name, deleted.error());
    shared::report::HandleGlobalError(deleted, verbose);  // reports and ends the process
    return deleted;
  }
  screens.ShowOperationSuccess("delete", *name);
  return shared::Ok();
}

}  // namespace nimbrel::cmd
