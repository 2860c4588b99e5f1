#pragma once

#include <memory>

#include "shared/exec/command_executor.h"
#include "shared/ui/reporter.h"

namespace nimbrel::shared::exec {

// Runs each program in its own process group with stdin from /dev/null,
// stdout captured whole and stderr bounded to its first and last 32 KiB (kept
// only on failure); an attached one (ExecuteOptions::Attached) on our
// terminal in our process group instead. When the context ends or the
// run's time limit (time_limits.h) passes, the whole group (the attached
// program alone, after a while to end by itself on an interrupt) gets
// SIGTERM, then SIGKILL after a short grace. A run the context ended reports
// ExitCode -1 and "signal: terminated" / "signal: killed" (as Go does), with
// the context's error ("context canceled" / "context deadline exceeded")
// reachable through `is`; one whose time limit passed fails with NoAnswer's
// error ("docker ps did not answer within 30s"). Safe to call from several
// threads at once.
//
// Its traces (verbose "Executing: ..." lines, a dry run's "Would run: ...")
// go to `reporter`: the terminal unless another is given.
class RealCommandExecutor final : public CommandExecutor {
 public:
  RealCommandExecutor(bool dry_run, bool verbose, std::shared_ptr<ui::Reporter> reporter = ui::TerminalReporter())
      : dry_run_(dry_run), verbose_(verbose), reporter_(std::move(reporter)) {}
  Execution ExecuteWithOptions(const Context& ctx, const ExecuteOptions& options) override;
  std::unique_ptr<StartedCommand> Start(const Context& ctx, const ExecuteOptions& options) override;

 private:
  class Run;
  bool dry_run_;
  bool verbose_;
  std::shared_ptr<ui::Reporter> reporter_;
};

std::shared_ptr<CommandExecutor> NewRealCommandExecutor(bool dry_run, bool verbose);
// Never traces: for checks whose output is not the user's business.
std::shared_ptr<CommandExecutor> NewSilentCommandExecutor();

}  // namespace nimbrel::shared::exec
