#include "cli/args.h"
#include "cluster/ui/operations_ui.h"
#include "cmd/cluster/actions.h"
#include "cmd/cluster/command_service.h"
#include "cmd/cluster/command_setup.h"
#include "cmd/cluster/flags.h"

namespace nimbrel::cmd {

std::unique_ptr<cli::Command> NewStatusCmd() {
  InitGlobalFlags();
  auto cmd = std::make_unique<cli::Command>("status [NAME]");
  cmd->short_help = "Show detailed cluster status and information";
  cmd->long_help =
      "Show detailed status information for a Kubernetes cluster.\n\n"
      "Displays cluster health, node status, installed applications,\n"
      "resource usage, and connectivity information.\n\n"
      "Examples:\n"
      "  nimbrel cluster status my-cluster\n"
      "  nimbrel cluster status  # interactive selection\n"
      "  nimbrel cluster status my-cluster --detailed";
  cmd->args = cli::MaximumNArgs(1);
  cmd->pre_run = [](cli::Command&, const std::vector<std::string>&) {
    SyncGlobalFlags();
    return ValidateStatusFlags(GetGlobalFlags().Status);
  };
  cmd->run = WrapCommandWithCommonSetup(RunStatus);
  AddStatusFlags(*cmd);
  return cmd;
}

void AddStatusFlags(cli::Command& cmd) {
  StatusFlags& status = GetGlobalFlags().Status;
  cmd.Flags().Bool(&status.Detailed, "detailed", "d", false, "Show detailed resource information");
  cmd.Flags().Bool(&status.NoApps, "no-apps", "", false, "Skip application status checking");
}

shared::Status RunStatus(const Args& args) {
  auto service = GetCommandService();
  const FlagContainer& flags = GetGlobalFlags();
  auto clusters = service->ListClusters();
  if (!clusters) return shared::Fail(shared::Wrap("failed to list clusters", clusters.error()));

  auto name = cluster::ui::OperationsUI{}.SelectClusterForOperation(*clusters, args, "check status");
  if (!name) return shared::Fail(name.error());
  if (name->empty()) return shared::Ok();
  return service->ShowClusterStatus(*name, flags.Status.Detailed, flags.Status.NoApps, flags.Global.Verbose);
}

}  // namespace nimbrel::cmd
