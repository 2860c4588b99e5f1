#pragma once
// Programs we start must not outlive us, however we end: a SIGKILL runs no
// destructor, and the kernel's parent-death signal reaches only a direct
// child (and follows the thread that started it, while we start programs
// from worker threads too), never the program's own children. So one small
// process of ours, forked at the first program of a run, watches the
// process groups we start: when its end of a pipe from us reads end-of-file
// (we are gone, whichever way), it ends every group still watched: SIGTERM,
// then SIGKILL after the runner's grace.
//
// It also keeps time for runs nobody is waiting on: a run given an end time
// gets SIGTERM then, and SIGKILL a grace later, even while our thread is
// busy finishing another run. Runs started side by side thus spend their
// grace side by side.
//
// What it watches sits in memory shared with it, so a run costs a few
// atomic stores, and a wake-up through the pipe only when the run is due
// before anything else watched; the fork happens once. Where the guardian
// cannot be started, programs are watched by the runner alone.

#include <sys/types.h>

#include <optional>

#include "shared/context/context.h"

namespace nimbrel::shared::exec {

// Watches `target` (-pgid for a process group, else a pid) until
// ForgetChild: ended when this process dies, and from `end_at` on even
// while it lives. Returns the watch's number, or -1 when the guardian did
// not take it (none could be started, or it watches as many as it can):
// the caller then signals on its own. Safe to call from several threads.
int GuardChild(pid_t target, std::optional<Clock::time_point> end_at);

// Ends the watch GuardChild gave `watch` for (-1: nothing). Called before
// the leader is reaped: a signal the guardian is sending is waited out, and
// none goes after, so none reaches a number the kernel has handed out again.
// True when the guardian signalled the target: it did not end by itself.
bool ForgetChild(int watch);

}  // namespace nimbrel::shared::exec
