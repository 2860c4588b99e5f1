#include "cli/args.h"
#include "cluster/ui/operations_ui.h"
#include "cmd/cluster/actions.h"
#include "cmd/cluster/command_service.h"
#include "cmd/cluster/command_setup.h"
#include "cmd/cluster/flags.h"

namespace nimbrel::cmd {

std::unique_ptr<cli::Command> NewCleanupCmd() {
  InitGlobalFlags();
  auto cmd = std::make_unique<cli::Command>("cleanup [NAME]");
  cmd->aliases = {"c"};
  cmd->short_help = "Clean up unused cluster resources";
  cmd->long_help =
      "Remove unused images and resources from cluster nodes.\n\n"
      "Cleans up Docker images and resources, freeing disk space.\n"
      "Useful for development clusters with many builds.\n\n"
      "Examples:\n"
      "  nimbrel cluster cleanup\n"
      "  nimbrel cluster cleanup my-cluster\n"
      "  nimbrel cluster cleanup my-cluster --force";
  cmd->args = cli::MaximumNArgs(1);
  cmd->pre_run = [](cli::Command&, const std::vector<std::string>&) {
    SyncGlobalFlags();
    return ValidateCleanupFlags(GetGlobalFlags().Cleanup);
  };
  cmd->run = WrapCommandWithCommonSetup(RunCleanup);
  AddCleanupFlags(*cmd);
  return cmd;
}

void AddCleanupFlags(cli::Command& cmd) {
  cmd.Flags().Bool(&GetGlobalFlags().Cleanup.Force, "force", "f", false,
                   "Enable aggressive cleanup (remove all images, volumes, networks)");
}

shared::Status RunCleanup(const Args& args) {
  auto service = GetCommandService();
  const FlagContainer& flags = GetGlobalFlags();
  auto clusters = service->ListClusters();
  if (!clusters) return shared::Fail(shared::Wrap("failed to list clusters", clusters.error()));

  const cluster::ui::OperationsUI screens;
  auto name = screens.SelectClusterForCleanup(*clusters, args, flags.Cleanup.Force);
  if (!name) return shared::Fail(name.error());
  if (name->empty()) return shared::Ok();

  screens.ShowOperationStart("cleanup", *name);
  auto type = service->DetectClusterType(*name);
  if (!type) {
    screens.ShowOperationError("cleanup", *name, type.error());
    return shared::Fail(shared::Wrap("failed to detect cluster type", type.error()));
  }
  if (auto cleaned = service->CleanupCluster(*name, *type, flags.Global.Verbose, flags.Cleanup.Force); !cleaned) {
    screens.ShowOperationError("cleanup", *name, cleaned.error());
    return cleaned;
  }
  screens.ShowOperationSuccess("cleanup", *name);
  return shared::Ok();
}

}  // namespace nimbrel::cmd
