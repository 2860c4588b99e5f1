#include "shared/context/context.h"

#include "shared/error/outcome.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <vector>

#include "shared/files/unique_fd.h"

namespace nimbrel::shared {

// Deadlines are observed lazily: a context whose deadline has passed is done
// from the moment anyone looks (done(), err(), WaitFor), and its done_fd is a
// timerfd armed at the deadline, so poll loops wake on time without a timer
// thread. Cancellation re-arms that timerfd to fire at once.
struct Context::State {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<Error> err;
  std::optional<Clock::time_point> deadline;
  bool cancellable = true;  // false only for Background: never done, has no children
  std::weak_ptr<State> parent;
  std::vector<std::weak_ptr<State>> children;
  files::UniqueFd timer_fd;  // created on first done_fd()
  // Set when the timer could not be armed: done_fd() then hands out -1 and
  // waiters fall back to checking done() now and then.
  bool timer_failed = false;

  // Under `mu`: records a passed deadline as the end of this context.
  bool observe_deadline_locked() {
    if (err) return true;
    if (deadline && Clock::now() >= *deadline) {
      err = DeadlineExceeded();
      cv.notify_all();
      return true;
    }
    return false;
  }

  // Under `mu`: makes the timer fd readable now; false when the kernel
  // refused to arm it.
  [[nodiscard]] bool fire_timer_locked() const {
    if (!timer_fd) return true;
    itimerspec now{};
    now.it_value.tv_nsec = 1;
    return ::timerfd_settime(timer_fd.get(), 0, &now, nullptr) == 0;
  }

  // Ends this context and every context derived from it with `reason`; the
  // first reason wins. Never holds two contexts' locks at once.
  void cancel(const Error& reason) {
    std::vector<std::weak_ptr<State>> to_cancel;
    {
      std::lock_guard lock(mu);
      if (!cancellable) return;
      if (!err) err = reason;
      if (!fire_timer_locked()) timer_failed = true;
      cv.notify_all();
      to_cancel.swap(children);
    }
    for (auto& weak : to_cancel) {
      if (auto child = weak.lock()) child->cancel(reason);
    }
    if (auto p = parent.lock()) p->remove_child(this);
  }

  void remove_child(const State* child) {
    std::lock_guard lock(mu);
    std::erase_if(children, [child](const std::weak_ptr<State>& w) {
      auto locked = w.lock();
      return !locked || locked.get() == child;
    });
  }

  // Registers `child` so that cancelling this context reaches it. A parent
  // that is already done hands its reason over at once.
  void adopt(const std::shared_ptr<State>& child) {
    std::optional<Error> parent_err;
    {
      std::lock_guard lock(mu);
      if (!cancellable) return;
      if (observe_deadline_locked()) {
        parent_err = err;
      } else {
        std::erase_if(children, [](const std::weak_ptr<State>& w) { return w.expired(); });
        children.push_back(child);
      }
    }
    if (parent_err) child->cancel(*parent_err);
  }
};

struct Context::Value {
  const void* key;
  std::shared_ptr<const void> value;
  std::shared_ptr<const Value> older;
};

namespace {

std::shared_ptr<Context::State> background_state() {
  static const auto kState = [] {
    auto s = std::make_shared<Context::State>();
    s->cancellable = false;
    return s;
  }();
  return kState;
}

}  // namespace

const Error& ContextCanceled() {
  static const Error kErr = Error::Typed(ErrContextCanceled{}, "context canceled");
  return kErr;
}

const Error& DeadlineExceeded() {
  static const Error kErr = Error::Typed(ErrDeadline{}, "context deadline exceeded");
  return kErr;
}

Error SignalInterruption() { return Error::Typed(ErrInterrupted{}, "context canceled", ContextCanceled()); }

Error OutputClosed() { return Error::Typed(ErrOutputClosed{}, "context canceled", ContextCanceled()); }

Context Context::Background() { return Context(background_state(), nullptr); }

bool Context::done() const {
  std::lock_guard lock(state_->mu);
  return state_->observe_deadline_locked();
}

std::optional<Error> Context::err() const {
  std::lock_guard lock(state_->mu);
  state_->observe_deadline_locked();
  return state_->err;
}

std::optional<Clock::time_point> Context::deadline() const {
  std::lock_guard lock(state_->mu);
  return state_->deadline;
}

bool Context::WaitFor(Duration d) const {
  const auto until = Clock::now() + d;
  std::unique_lock lock(state_->mu);
  const auto wake = state_->deadline ? std::min(until, *state_->deadline) : until;
  state_->cv.wait_until(lock, wake, [&] { return state_->err.has_value(); });
  return !state_->observe_deadline_locked();
}

int Context::done_fd() const {
  std::lock_guard lock(state_->mu);
  State& s = *state_;
  if (s.timer_failed) return -1;
  if (s.timer_fd) return s.timer_fd.get();
  // steady_clock is CLOCK_MONOTONIC on Linux, so deadlines arm as absolute times.
  files::UniqueFd timer(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
  if (!timer) return -1;
  s.timer_fd = std::move(timer);
  bool armed = true;
  if (s.err) {
    armed = s.fire_timer_locked();
  } else if (s.deadline) {
    const auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(s.deadline->time_since_epoch());
    itimerspec at{};
    const auto count = std::max<std::int64_t>(since_epoch.count(), 1);
    at.it_value.tv_sec = static_cast<time_t>(count / 1'000'000'000);
    at.it_value.tv_nsec = static_cast<long>(count % 1'000'000'000);
    armed = ::timerfd_settime(s.timer_fd.get(), TFD_TIMER_ABSTIME, &at, nullptr) == 0;
  }
  if (!armed) {
    // A timer that never fires would leave its waiters asleep for good.
    s.timer_fd.reset();
    s.timer_failed = true;
    return -1;
  }
  return s.timer_fd.get();
}

CancelFunc& CancelFunc::operator=(CancelFunc&& other) noexcept {
  if (this != &other) {
    (*this)();
    state_ = std::move(other.state_);
  }
  return *this;
}

CancelFunc::~CancelFunc() { (*this)(); }

void CancelFunc::operator()() const { Cancel(ContextCanceled()); }

void CancelFunc::Cancel(const Error& reason) const {
  if (state_) state_->cancel(reason);
}

std::pair<Context, CancelFunc> WithCancel(const Context& parent) {
  auto state = std::make_shared<Context::State>();
  state->parent = parent.state_;
  state->deadline = parent.deadline();
  parent.state_->adopt(state);
  return {Context(state, parent.values_), CancelFunc(state)};
}

std::pair<Context, CancelFunc> WithDeadline(const Context& parent, Clock::time_point deadline) {
  auto state = std::make_shared<Context::State>();
  state->parent = parent.state_;
  const auto inherited = parent.deadline();
  state->deadline = inherited ? std::min(*inherited, deadline) : deadline;
  parent.state_->adopt(state);
  return {Context(state, parent.values_), CancelFunc(state)};
}

std::pair<Context, CancelFunc> WithTimeout(const Context& parent, Duration timeout) {
  return WithDeadline(parent, Clock::now() + timeout);
}

Context WithoutCancel(const Context& parent) { return Context(background_state(), parent.values_); }

Context WithValueOf(const Context& parent, const void* key, std::shared_ptr<const void> value) {
  return Context(parent.state_, std::make_shared<const Context::Value>(Context::Value{key, std::move(value), parent.values_}));
}

const void* ValueOf(const Context& ctx, const void* key) {
  for (const Context::Value* v = ctx.values_.get(); v != nullptr; v = v->older.get()) {
    if (v->key == key) return v->value.get();
  }
  return nullptr;
}

bool WasInterrupted(const Context& ctx) {
  const auto err = ctx.err();
  return err && StoppedFromOutside(EndingOf(*err));
}

bool IsCancellation(const Error& err) { return StoppedFromOutside(EndingOf(err)); }

std::optional<Error> InterruptionOf(const Context& ctx) {
  if (!WasInterrupted(ctx)) return std::nullopt;
  return EndOf(ctx);
}

Error EndOf(const Context& ctx) {
  const auto err = ctx.err();
  if (!err) return Interrupted();
  // A context cancelled by code stands for the user's interruption; it is
  // named so, with the context's text kept.
  if (kind_of<ErrContextCanceled>(*err) != nullptr) return Error::Typed(ErrInterrupted{}, err->message(), *err);
  return *err;
}

}  // namespace nimbrel::shared
