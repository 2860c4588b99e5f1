#include "cluster/prerequisites/tool_environment.h"

#include <thread>

#include "shared/report/error_handler.h"
#include "shared/exec/program_lookup.h"
#include "shared/exec/real_command_executor.h"

namespace nimbrel::cluster {

bool ToolEnvironment::Runs(const std::string& program, std::vector<std::string> args) const {
  if (!OnPath(program)) return false;
  return executor->Execute(shared::Context::Background(), program, std::move(args)).ok();
}

ToolEnvironment DefaultToolEnvironment() {
  ToolEnvironment env;
  // The checks must really run even when the command itself is a dry run,
  // and never trace: their output is not the user's business.
  env.executor = shared::exec::NewRealCommandExecutor(/*dry_run=*/false, /*verbose=*/false);
  env.look_path = [](const std::string& name) { return shared::exec::LookPath(name); };
  env.sleep = [](shared::Duration d) { std::this_thread::sleep_for(d); };
  env.exit = [](int code) { shared::report::ExitProcess(code); };
#ifdef __APPLE__
  env.platform = Platform::kMacOS;
#else
  env.platform = Platform::kLinux;
#endif
  return env;
}

}  // namespace nimbrel::cluster
