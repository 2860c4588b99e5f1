#pragma once
// How long a program may run before it is taken as not answering and its
// process group is ended. Call sites say only what kind of run theirs is
// (ExecuteOptions::Limit); the durations live here, once.

#include <chrono>
#include <string>

#include "shared/exec/command_executor.h"

namespace nimbrel::shared::exec {

struct TimeLimits {
  Duration Quick = std::chrono::seconds(30);    // TimeLimit::kQuick
  Duration Cluster = std::chrono::seconds(60);  // TimeLimit::kCluster
  Duration Network = std::chrono::minutes(5);   // TimeLimit::kNetwork
  // How far past its own time-out flag a step may run (ExecuteOptions::
  // OwnTimeout): a program that ignores its flag must not hang the run.
  Duration Backstop = std::chrono::seconds(30);
  // Above zero (the test seam): the whole limit of such a step instead.
  Duration TimedStep{0};
};

// The limits of every run under `ctx`: those the run was started with
// (WithTimeLimits: the program's own test seam shortens them), else the
// defaults above.
TimeLimits TimeLimitsOf(const Context& ctx);
Context WithTimeLimits(const Context& parent, TimeLimits limits);

// The limit one run gets: its own Timeout when it has one; a little beyond
// the program's own time-out when it has one (OwnTimeout); else its kind's;
// zero (none of ours) for a long step and for an attached run, where the
// user is at the program's controls.
Duration TimeLimitOf(const Context& ctx, const ExecuteOptions& options);

// "docker ps did not answer within 30s": the program and its subcommand
// words (up to two, while they are plain words; a flag, and the value that
// may follow it, ends them), typed ErrCommandFailed with Ending::kTimeLimit.
Error NoAnswer(const ExecuteOptions& options, Duration limit);

}  // namespace nimbrel::shared::exec
