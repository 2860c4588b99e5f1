#pragma once
// What one readiness wait needs to know. The installation settings carry
// these fields under the same names (DryRun, Verbose, Silent, ClusterName).

#include <chrono>
#include <functional>
#include <string>

#include "shared/context/context.h"

namespace nimbrel::chart::argocd {

// The wait's time scale. Tests shrink it; the program uses the defaults.
struct WaitTimings {
  shared::Duration InitialDelay = std::chrono::seconds(30);  // let app-of-apps create its applications
  shared::Duration Tick = std::chrono::milliseconds(10);     // how soon a cancellation is noticed
  shared::Duration PollInterval = std::chrono::seconds(2);   // at most one listing per interval
  shared::Duration Timeout = std::chrono::hours(1);          // counted from the first poll phase tick
  // A run whose deadline is this close skips the wait (checked on entry, and
  // again once the wait's own context exists). Deadlines are real time,
  // whatever clock the wait runs on.
  shared::Duration FirstDeadlineMargin = std::chrono::seconds(5);
  shared::Duration SecondDeadlineMargin = std::chrono::seconds(10);
};

// Where the wait reads the time and how it sleeps one tick. The real one is
// the steady clock and the context's interruptible wait; tests run the hour
// in virtual time.
struct WaitClock {
  std::function<shared::Clock::time_point()> Now;
  // Sleeps `d` or until `ctx` is done; false when the context ended it.
  std::function<bool(const shared::Context& ctx, shared::Duration d)> Sleep;
};

WaitClock RealWaitClock();

struct WaitOptions {
  std::string ClusterName;  // the kube context is "k3d-<ClusterName>"; validated before use
  bool DryRun = false;      // skip the wait altogether
  bool Verbose = false;     // progress blocks, estimate and stuck diagnostics
  bool Silent = false;      // non-interactive: one info line instead of a spinner
  WaitTimings Timings;
  WaitClock Clock = RealWaitClock();
};

}  // namespace nimbrel::chart::argocd
