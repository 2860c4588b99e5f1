#pragma once
// What every command's run gets from the program: the root context, which
// the signal watcher cancels on SIGINT, SIGTERM and SIGHUP, and the way to
// build the executor its programs run through (tests put in a fake).

#include <functional>
#include <memory>

#include "chart/prerequisites/chart_tool_environment.h"
#include "chart/providers/argocd/readiness_wait_timings.h"
#include "cli/command.h"
#include "shared/context/context.h"
#include "shared/exec/command_executor.h"
#include "shared/exec/time_limits.h"

namespace nimbrel::cmd {

class DocumentRun;  // cmd/output_flag.h

struct RunContext {
  shared::Context ctx = shared::Context::Background();
  // A real executor with these settings unless replaced.
  std::function<std::shared_ptr<shared::exec::CommandExecutor>(bool dry_run, bool verbose)> new_executor;
  // The readiness wait's time scale for every installation of this run.
  chart::argocd::WaitTimings wait_timings;
  // How often `status --watch` reads the environment again.
  shared::Duration status_interval = std::chrono::seconds(2);
  // Where a run that asks for a JSON document keeps what it needs until it
  // ends (NewDocumentRun); none: nothing is written for an ending.
  std::shared_ptr<DocumentRun> document;
};

// The test seam for the readiness wait's fixed timings: end-to-end tests
// that are not about the wait's timing set
//   NIMBREL_TEST_WAIT_TIMINGS=<initial delay>[,<poll interval>]
// (Go durations, e.g. "0s" or "100ms,500ms") instead of spending the fixed
// 30-second delay in every installation. Only `main` reads it, once; the
// rest of the program gets the timings through the run context. An
// unreadable value is an error, never a silent fall-back.
shared::Result<chart::argocd::WaitTimings> WaitTimingsFromEnvironment(const char* value);

// The test seam for the programs' time limits (shared/exec/time_limits.h):
// end-to-end tests of a program that never answers set
//   NIMBREL_TEST_TIME_LIMITS=<quick>[,<cluster>[,<network>[,<timed step>]]]
// (Go durations above zero, e.g. "1s" or "1s,2s,1s") instead of waiting 30
// seconds, 60 seconds, 5 minutes, or a step's own time-out and 30 seconds. Read once by `main`, like the wait timings; an unreadable
// value is an error.
shared::Result<shared::exec::TimeLimits> TimeLimitsFromEnvironment(const char* value);

// The test seam for `status --watch`'s interval: end-to-end tests set
//   NIMBREL_TEST_STATUS_INTERVAL=<interval>
// (a Go duration above zero, e.g. "200ms") instead of waiting 2 seconds
// between readings. Read once by `main`; an unreadable value is an error.
shared::Result<shared::Duration> StatusIntervalFromEnvironment(const char* value);

// The run context handed to the command-line layer for this run; a default
// one (never cancelled, real executors) when the caller handed none.
const RunContext& GetRunContext(const cli::Command& cmd);

// The executor for a command's programs.
std::shared_ptr<shared::exec::CommandExecutor> NewExecutor(const cli::Command& cmd, bool dry_run, bool verbose);

// The machine a command's prerequisite checks look at, under the run's
// context; their programs run through the run's executor when it was
// replaced, else through a real one that never traces.
chart::prerequisites::ChartToolEnvironment NewToolEnvironment(const cli::Command& cmd);

}  // namespace nimbrel::cmd
