#pragma once
// The readiness wait's time scale and clock: everything about the wait that
// is time, in one place, so that tests can shrink it.

#include <chrono>
#include <functional>

#include "shared/context/context.h"

namespace nimbrel::chart::argocd {

// The program uses the defaults.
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

}  // namespace nimbrel::chart::argocd
