/*
 * Builds the dev command group and runs the checks its subcommands need before they start. The
 * group's flags live in one shared record, filled by parsing and read by the subcommands when they
 * run. The persistent pre-run shows the logo and then picks the prerequisite check by command
 * name, so a new subcommand gets no check until it is added there.
 */
#include "cmd/dev/dev_command.h"

#include "cmd/cluster/command_setup.h"
#include "cmd/group_help.h"
#include "cmd/run_context.h"
#include "dev/services/workflow_prerequisites.h"
#include "prerequisites/tool_environment.h"
#include "shared/ui/logo.h"

namespace nimbrel::cmd {
namespace {

shared::Status devPersistentPreRun(cli::Command& cmd, const std::vector<std::string>& /*args*/) {
  const shared::Context& ctx = GetRunContext(cmd).ctx;
  // The bare group runs ShowLogoAndHelp, so the logo is left to that action.
  if (cmd.use == "dev") return shared::Ok();
  shared::ui::ShowLogoWithContext(ctx);
  // The name is compared instead of `use`, which also holds the argument pattern, as in "intercept
  // [service-name]".
  const std::string name = cmd.Name();
  if (name != "intercept" && name != "skaffold") return shared::Ok();
  // Listing only: the group's dry-run never applies to it.
  auto clusters = GetCommandService(cmd, CommonFlags{});
  dev::PrerequisiteOptions options;
  options.Env = prerequisites::DefaultToolEnvironment(ctx);
  // A borrowed pointer: `clusters` must stay alive until the check has returned, which the local
  // owner ensures.
  options.Clusters = clusters.get();
  // A context named with --kube-context replaces the k3d cluster. With "--kube-context staging"
  // this is false; without the flag, or with an empty value, it is true.
  options.NeedsK3dCluster = cmd.Flags().GetString("kube-context").value_or("").empty();
  if (name == "intercept") return dev::CheckInterceptPrerequisites(options);
  return dev::CheckScaffoldPrerequisites(options);
}

}  // namespace

void AddGlobalFlags(cli::Command& cmd, DevGlobalFlags& flags) {
  auto& set = cmd.PersistentFlags();
  set.Bool(&flags.Verbose, "verbose", "v", false, "Enable verbose output");
  set.Bool(&flags.Silent, "silent", "", false, "Suppress all output except errors");
  set.Bool(&flags.DryRun, "dry-run", "", false, "Show what would be done without executing");
}

std::unique_ptr<cli::Command> GetDevCmd() {
  auto global = std::make_shared<DevGlobalFlags>();
  auto cmd = std::make_unique<cli::Command>("dev");
  cmd->aliases = {"d"};
  cmd->short_help = "Development tools for local Kubernetes workflows";
  cmd->long_help =
      "Development Tools - Local development workflows with Telepresence and Skaffold\n\n"
      "This command group provides development workflow functionality:\n"
      "  • intercept - Intercept traffic from cluster services to local development\n"
      "  • skaffold - Deploy development versions of services with live reloading\n\n"
      "Supports Telepresence for traffic interception and custom Skaffold workflows.\n\n"
      "Examples:\n"
      "  nimbrel dev intercept my-service\n"
      "  nimbrel dev skaffold my-service";
  cmd->run = ShowLogoAndHelp;
  cmd->persistent_pre_run = devPersistentPreRun;
  // The flags keep pointers into the record, so it must outlive this function. The intercept
  // command's run action holds a shared reference that keeps it alive.
  AddGlobalFlags(*cmd, *global);
  cmd->AddCommand(GetInterceptCmd(global));
  cmd->AddCommand(GetScaffoldCmd(global));
  return cmd;
}

}  // namespace nimbrel::cmd
