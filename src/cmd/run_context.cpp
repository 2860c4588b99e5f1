#include "cmd/run_context.h"

#include <any>

#include "shared/exec/real_command_executor.h"

namespace nimbrel::cmd {

const RunContext& GetRunContext(const cli::Command& cmd) {
  static const RunContext kDefault;
  const auto* run = std::any_cast<RunContext>(&cmd.UserData());
  return run != nullptr ? *run : kDefault;
}

std::shared_ptr<shared::exec::CommandExecutor> NewExecutor(const cli::Command& cmd, bool dry_run, bool verbose) {
  const RunContext& run = GetRunContext(cmd);
  if (run.new_executor) return run.new_executor(dry_run, verbose);
  return shared::exec::NewRealCommandExecutor(dry_run, verbose);
}

}  // namespace nimbrel::cmd
