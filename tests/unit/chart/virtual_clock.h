#pragma once
// Time for the readiness wait that passes only when the wait sleeps, so an
// hour of polling takes milliseconds.

#include <atomic>
#include <chrono>
#include <cstdint>

#include "chart/providers/argocd/readiness_wait_timings.h"

namespace nimbrel::testing {

class VirtualClock {
 public:
  chart::argocd::WaitClock Clock() {
    return chart::argocd::WaitClock{[this] { return shared::Clock::time_point(Now()); },
                                    [this](const shared::Context& ctx, shared::Duration d) {
                                      if (ctx.done()) return false;
                                      Advance(d);
                                      return !ctx.done();
                                    }};
  }
  [[nodiscard]] shared::Clock::duration Now() const {
    return std::chrono::duration_cast<shared::Clock::duration>(std::chrono::nanoseconds(now_.load()));
  }
  // Time that passes outside a sleep: a slow kubectl run.
  void Advance(shared::Duration d) { now_ += std::chrono::duration_cast<std::chrono::nanoseconds>(d).count(); }
  [[nodiscard]] double Seconds() const { return static_cast<double>(now_.load()) / 1e9; }

 private:
  std::atomic<std::int64_t> now_{0};
};

}  // namespace nimbrel::testing
