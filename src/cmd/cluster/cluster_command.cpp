/*
 * Assembles the cluster command group from its five subcommands. One set of common flags is
 * created here, bound to the group and shared with each subcommand, which is how a flag parsed on
 * the group reaches the action that runs.
 */
#include "cmd/cluster/cluster_command.h"

#include "cmd/cluster/command_setup.h"
#include "cmd/group_help.h"
#include "cmd/run_context.h"

namespace nimbrel::cmd {

std::unique_ptr<cli::Command> GetClusterCmd() {
  auto common = std::make_shared<CommonFlags>();
  auto cmd = std::make_unique<cli::Command>("cluster");
  cmd->aliases = {"k"};
  cmd->short_help = "Manage Kubernetes clusters";
  cmd->long_help =
      "Cluster Management - Create, manage, and clean up Kubernetes clusters\n\n"
      "This command group provides cluster lifecycle management functionality:\n"
      "  • create - Create a new cluster with interactive configuration\n"
      "  • delete - Remove a cluster and clean up resources  \n"
      "  • list - Show all managed clusters\n"
      "  • status - Display detailed cluster information\n"
      "  • cleanup - Remove unused images and resources\n\n"
      "Supports K3d clusters for local development.\n\n"
      "Examples:\n"
      "  nimbrel cluster create\n"
      "  nimbrel cluster delete";
  cmd->run = ShowLogoAndHelp;
  cmd->persistent_pre_run = ClusterPersistentPreRun;

  // The manager is a temporary that gets a bare pointer, so it does not keep the flags alive; the
  // shared pointers handed to the subcommands below do.
  FlagManager(common.get()).AddCommonFlags(*cmd);

  cmd->AddCommand(NewCreateCmd(common));
  cmd->AddCommand(NewDeleteCmd(common));
  cmd->AddCommand(NewListCmd(common));
  cmd->AddCommand(NewStatusCmd(common));
  cmd->AddCommand(NewCleanupCmd(common));
  return cmd;
}

// The root takes ownership of the whole group, subcommands included.
void AddClusterCommand(cli::Command& root) { root.AddCommand(GetClusterCmd()); }

}  // namespace nimbrel::cmd
