#pragma once
// What every cluster command shares: the group's persistent flags, the
// pre-run steps, the error wrapper around each action, and the one builder
// all five subcommands are made with.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cluster/cluster_service.h"
#include "cmd/cluster/options.h"
#include "cmd/output_flag.h"
#include "cmd/run_context.h"
#include "shared/error/error.h"

namespace nimbrel::cmd {

using Args = std::vector<std::string>;

// Binds --verbose/-v, --force/-f and --dry-run to a CommonFlags record.
class FlagManager {
 public:
  explicit FlagManager(CommonFlags* common) : common_(common) {}
  void AddCommonFlags(cli::Command& cmd);

 private:
  CommonFlags* common_;
};

// What an action works with: the command's context and a cluster service
// whose programs run under it, with the group's dry-run and verbose settings.
struct ClusterRun {
  shared::Context ctx;
  std::unique_ptr<cluster::ClusterService> service;
  CommonFlags common;
  // For questions beside the service's (they run even in a dry run); made
  // only when one is asked.
  std::function<std::shared_ptr<shared::exec::CommandExecutor>()> new_query_executor;
};

// A cluster named in `args` that k3d does not list but the kubeconfig holds
// as a context is refused: removing acts only on clusters nimbrel created.
shared::Status RefuseForeignContext(const ClusterRun& run, const std::string& operation,
                                    const std::vector<cluster::ClusterInfo>& clusters,
                                    const std::vector<std::string>& args);

// A cluster service for `cmd`'s run.
std::unique_ptr<cluster::ClusterService> GetCommandService(const cli::Command& cmd, const CommonFlags& common);

// True for the errors whose text is repeated on an "Error: " line.
bool ShowsErrorLine(const shared::Error& err);

// Runs the action; an error gets the styled report and ends the command with
// status 1. Errors naming a missing thing, a failed creation, a bad cluster
// name or node count are returned as they are, so that the program's main
// path prints the extra "Error: " line; the others come back as already
// reported.
shared::Status WrapCommandWithCommonSetup(const shared::Status& outcome, bool verbose);

// The group's persistent pre-run: PrepareClusterOutput, then
// CheckClusterTools.
shared::Status ClusterPersistentPreRun(cli::Command& cmd, const std::vector<std::string>& args);
// Takes stdout for a JSON document when one is asked for (returns whether)
// and shows the logo otherwise (except for the group itself, whose action
// shows it, and for bare names).
bool PrepareClusterOutput(cli::Command& cmd);
// The prerequisite check; with `document`, nothing is asked.
shared::Status CheckClusterTools(const shared::Context& ctx, bool document);

struct SubcommandText {
  std::string use;
  std::vector<std::string> aliases;
  std::string short_help;
  std::string long_help;
  cli::ArgsRule args;
};

// A cluster subcommand: `bind` registers its local flags on its own record,
// the pre-run copies the group's common flags into it and runs `validate`,
// and the run hands `action` a ClusterRun, wrapped by the error wrapper.
template <class Flags>
std::unique_ptr<cli::Command> NewClusterSubcommand(
    SubcommandText text, std::shared_ptr<const CommonFlags> common,
    const std::function<void(cli::FlagSet&, Flags&)>& bind, std::function<shared::Status(const Flags&)> validate,
    std::function<shared::Status(ClusterRun&, const Flags&, const Args&)> action) {
  auto cmd = std::make_unique<cli::Command>(std::move(text.use));
  cmd->aliases = std::move(text.aliases);
  cmd->short_help = std::move(text.short_help);
  cmd->long_help = std::move(text.long_help);
  cmd->args = std::move(text.args);
  auto flags = std::make_shared<Flags>();
  bind(cmd->Flags(), *flags);
  cmd->pre_run = [flags, common, validate = std::move(validate)](cli::Command&, const Args&) -> shared::Status {
    flags->Common = *common;
    return validate ? validate(*flags) : shared::Ok();
  };
  cmd->run = [flags, action = std::move(action)](cli::Command& self, const Args& args) -> shared::Status {
    ClusterRun run{GetRunContext(self).ctx, GetCommandService(self, flags->Common), flags->Common,
                   [&self] { return NewExecutor(self, /*dry_run=*/false, /*verbose=*/false); }};
    return WrapCommandWithCommonSetup(action(run, *flags, args), flags->Common.Verbose);
  };
  return cmd;
}

}  // namespace nimbrel::cmd
