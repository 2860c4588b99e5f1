#include "cli/args.h"
#include "cmd/cluster/actions.h"
#include "cmd/cluster/command_service.h"
#include "cmd/cluster/command_setup.h"
#include "cmd/cluster/flags.h"

namespace nimbrel::cmd {

std::unique_ptr<cli::Command> NewListCmd() {
  InitGlobalFlags();
  auto cmd = std::make_unique<cli::Command>("list");
  cmd->short_help = "List all Kubernetes clusters";
  cmd->long_help =
      "List all Kubernetes clusters managed by Nimbrel CLI.\n\n"
      "Displays cluster information including name, type, status, and node count\n"
      "from all registered providers in a formatted table.\n\n"
      "Examples:\n"
      "  nimbrel cluster list\n"
      "  nimbrel cluster list --verbose\n"
      "  nimbrel cluster list --quiet";
  cmd->args = cli::ArbitraryArgs();
  cmd->pre_run = [](cli::Command&, const std::vector<std::string>&) {
    SyncGlobalFlags();
    return shared::Ok();
  };
  cmd->run = WrapCommandWithCommonSetup(RunList);
  AddListFlags(*cmd);
  return cmd;
}

void AddListFlags(cli::Command& cmd) {
  cmd.Flags().Bool(&GetGlobalFlags().List.Quiet, "quiet", "q", false, "Only show cluster names");
}

// Extra arguments are accepted and ignored.
shared::Status RunList(const Args& /*args*/) {
  auto service = GetCommandService();
  const FlagContainer& flags = GetGlobalFlags();
  auto clusters = service->ListClusters();
  if (!clusters) return shared::Fail(shared::Wrap("failed to list clusters", clusters.error()));
  return service->DisplayClusterList(*clusters, flags.List.Quiet, flags.Global.Verbose);
}

}  // namespace nimbrel::cmd
