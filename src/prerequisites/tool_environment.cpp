#include "prerequisites/tool_environment.h"

#include <unistd.h>

#include "shared/exec/program_lookup.h"
#include "shared/exec/real_command_executor.h"

namespace nimbrel::prerequisites {

ToolEnvironment DefaultToolEnvironment(shared::Context ctx) {
  ToolEnvironment env;
  env.ctx = std::move(ctx);
  // The checks must really run even when the command itself is a dry run,
  // and never trace: their output is not the user's business.
  env.executor = shared::exec::NewSilentCommandExecutor();
  env.look_path = [](const std::string& name) { return shared::exec::LookPath(name); };
  env.sleep = [waiter = env.ctx](shared::Duration d) { waiter.WaitFor(d); };
  env.interactive = ::isatty(STDIN_FILENO) == 1;
#ifdef __APPLE__
  env.platform = Platform::kMacOS;
#else
  env.platform = Platform::kLinux;
#endif
  return env;
}

}  // namespace nimbrel::prerequisites
