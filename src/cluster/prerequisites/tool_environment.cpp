#include "cluster/prerequisites/tool_environment.h"

#include <unistd.h>

#include <fmt/format.h>

#include "shared/exec/program_lookup.h"
#include "shared/exec/real_command_executor.h"

namespace nimbrel::cluster {

namespace {

shared::exec::ExecuteOptions QueryOf(const ToolProbe& probe) {
  shared::exec::ExecuteOptions options;
  options.Command = probe.program;
  options.Args = probe.args;
  options.ReadOnly = true;
  return options;
}

}  // namespace

bool ToolEnvironment::Runs(const ToolProbe& probe) const { return RunAll({probe}).front(); }

std::vector<bool> ToolEnvironment::RunAll(const std::vector<ToolProbe>& probes) const {
  // All are started before the first is waited for: they cost as much as the
  // slowest one instead of the sum, without a thread each.
  std::vector<std::unique_ptr<shared::exec::StartedCommand>> started;
  started.reserve(probes.size());
  for (const ToolProbe& probe : probes) {
    started.push_back(OnPath(probe.program) ? executor->Start(ctx, QueryOf(probe)) : nullptr);
  }
  std::vector<bool> passed;
  passed.reserve(probes.size());
  for (auto& run : started) passed.push_back(run != nullptr && run->Finish().ok());
  return passed;
}

shared::Status ToolEnvironment::BrewInstall(std::vector<std::string> formula) const {
  std::vector<std::string> args{"install"};
  args.insert(args.end(), formula.begin(), formula.end());
  auto run = executor->Execute(ctx, "brew", args);
  if (!run.ok()) {
    return shared::Fail(shared::Wrap(fmt::format("brew {}", fmt::join(args, " ")), run.status.error()));
  }
  return shared::Ok();
}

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

}  // namespace nimbrel::cluster
