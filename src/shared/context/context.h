#pragma once
// Cancellation and deadlines passed down every call that may block or run a
// program. Cancelling a context cancels every context derived from it.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "shared/error/error.h"
#include "shared/text/go_format.h"

namespace nimbrel::shared {

using Clock = std::chrono::steady_clock;

class CancelFunc;

class Context {
 public:
  // The root context: never cancelled, no deadline.
  static Context Background();

  // True once cancelled or past the deadline.
  [[nodiscard]] bool done() const;
  // "context canceled" or "context deadline exceeded" once done; nothing before.
  [[nodiscard]] std::optional<Error> err() const;
  [[nodiscard]] std::optional<Clock::time_point> deadline() const;

  // Sleeps for `d` or until the context is done, whichever comes first.
  // Returns true when the full time passed, false when the context ended it.
  bool WaitFor(Duration d) const;

  // A file descriptor that becomes readable once the context is done (for
  // poll loops), deadlines included: it is a timerfd armed at the deadline and
  // fired at once on cancellation, so pollers need no time-out of their own.
  // Poll it for readability only; never read it (that would reset it).
  // Created on first use; owned by the context, valid while any handle lives.
  // Returns -1 if the descriptor could not be created or armed; callers then
  // check done() now and then instead.
  [[nodiscard]] int done_fd() const;

  struct State;

 private:
  explicit Context(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;

  friend class CancelFunc;
  friend std::pair<Context, CancelFunc> WithCancel(const Context&);
  friend std::pair<Context, CancelFunc> WithDeadline(const Context&, Clock::time_point);
};

// Cancels its context when called; also cancels on destruction, so a derived
// context is always released when its scope ends.
class CancelFunc {
 public:
  CancelFunc() = default;
  explicit CancelFunc(std::shared_ptr<Context::State> state) : state_(std::move(state)) {}
  CancelFunc(CancelFunc&&) noexcept = default;
  CancelFunc& operator=(CancelFunc&&) noexcept;
  CancelFunc(const CancelFunc&) = delete;
  CancelFunc& operator=(const CancelFunc&) = delete;
  ~CancelFunc();
  void operator()() const;

 private:
  std::shared_ptr<Context::State> state_;
};

std::pair<Context, CancelFunc> WithCancel(const Context& parent);
std::pair<Context, CancelFunc> WithDeadline(const Context& parent, Clock::time_point deadline);
std::pair<Context, CancelFunc> WithTimeout(const Context& parent, Duration timeout);

// The sentinel errors of done contexts (compare with `is`).
const Error& ContextCanceled();
const Error& DeadlineExceeded();

// True when `ctx` was cancelled rather than past its deadline: the program's
// root context is cancelled when the user interrupts it with a signal.
bool WasInterrupted(const Context& ctx);
// An interruption outcome, or the error a cancelled context hands back.
bool IsCancellation(const Error& err);
// When the user cancelled `ctx` (not when its deadline passed): an
// interruption whose text is the context's "context canceled", with the
// context's sentinel as its cause, so both IsInterrupted and
// is(err, ContextCanceled()) hold.
std::optional<Error> InterruptionOf(const Context& ctx);

}  // namespace nimbrel::shared
