#pragma once
// Cancellation and deadlines passed down every call that may block or run a
// program. Cancelling a context cancels every context derived from it.
// A context also hands down the run's settings (WithValue): set once where
// the run starts, read-only after, reaching every call the context reaches.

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
  struct Value;

 private:
  Context(std::shared_ptr<State> state, std::shared_ptr<const Value> values)
      : state_(std::move(state)), values_(std::move(values)) {}
  std::shared_ptr<State> state_;
  std::shared_ptr<const Value> values_;  // newest first; shared, never changed

  friend class CancelFunc;
  friend std::pair<Context, CancelFunc> WithCancel(const Context&);
  friend std::pair<Context, CancelFunc> WithDeadline(const Context&, Clock::time_point);
  friend Context WithoutCancel(const Context&);
  friend Context WithValueOf(const Context&, const void*, std::shared_ptr<const void>);
  friend const void* ValueOf(const Context&, const void*);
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
  // Cancels with a named reason (shared/error/outcome.h: the user's signal,
  // closed output), which the context's err() then hands out.
  void Cancel(const Error& reason) const;

 private:
  std::shared_ptr<Context::State> state_;
};

std::pair<Context, CancelFunc> WithCancel(const Context& parent);
std::pair<Context, CancelFunc> WithDeadline(const Context& parent, Clock::time_point deadline);
std::pair<Context, CancelFunc> WithTimeout(const Context& parent, Duration timeout);
// `parent`'s values without its cancellation or deadline: for the clean-up
// after an interruption, which must still run its programs as the run would.
Context WithoutCancel(const Context& parent);

// `parent` with `value` as its T (replacing an inherited one); ValueOf<T>
// finds it in it and in every context derived from it, or nullptr.
Context WithValueOf(const Context& parent, const void* key, std::shared_ptr<const void> value);
const void* ValueOf(const Context& ctx, const void* key);
template <class T>
struct ContextKey {
  static constexpr char kKey = 0;
};
template <class T>
Context WithValue(const Context& parent, T value) {
  return WithValueOf(parent, &ContextKey<T>::kKey, std::make_shared<const T>(std::move(value)));
}
template <class T>
const T* ValueOf(const Context& ctx) {
  return static_cast<const T*>(ValueOf(ctx, &ContextKey<T>::kKey));
}

// The sentinel errors of done contexts (compare with `is`).
const Error& ContextCanceled();
const Error& DeadlineExceeded();
// The reasons the program's root context is cancelled with (CancelFunc::
// Cancel): the text is the context's own "context canceled" and
// ContextCanceled() is in the chain, the kind names the ending.
Error SignalInterruption();
Error OutputClosed();

// True when `ctx` was stopped from outside (the user's signal, closed
// output, a cancellation by code) rather than past its deadline.
bool WasInterrupted(const Context& ctx);
// Whether the ending of `err` stops the whole run from outside: the user's
// interruption or closed output (StoppedFromOutside of EndingOf).
bool IsCancellation(const Error& err);
// EndOf(ctx) when `ctx` was stopped from outside; nothing when it is not
// done or its deadline passed.
std::optional<Error> InterruptionOf(const Context& ctx);
// Why `ctx` is done, as an error whose kind is the ending (EndingOf): the
// user's interruption, a passed deadline, closed output. A context
// cancelled by code gives an interruption. Call it once `ctx` is done; in
// every place that stops because a context ended, this is the error to
// pass up.
Error EndOf(const Context& ctx);

}  // namespace nimbrel::shared
