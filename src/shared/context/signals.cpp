#include "shared/context/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "shared/text/errno_text.h"

namespace nimbrel::shared {

// One pending signal per subscriber. The eventfd is readable while a signal
// is pending, so Wait can poll it together with the context's done_fd.
// A watcher's slot has a callback instead, which the dispatcher runs itself,
// so a watcher adds no thread of its own to start on every run.
struct SignalSubscription::Slot {
  std::mutex mu;
  std::optional<int> pending;
  int event_fd = -1;

  // Callback mode: `on_signal` runs under `callback_mu` on the dispatcher
  // thread until `stopped` is set; `calling` names that thread while it runs.
  std::function<void(int)> on_signal;
  std::mutex callback_mu;
  bool stopped = false;
  std::atomic<std::thread::id> calling{};

  Slot() : event_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  explicit Slot(std::function<void(int)> callback) : on_signal(std::move(callback)) {}
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;
  ~Slot() {
    if (event_fd >= 0) ::close(event_fd);
  }

  void Deliver(int sig) {
    if (on_signal) {
      std::lock_guard lock(callback_mu);
      if (stopped) return;
      calling = std::this_thread::get_id();
      on_signal(sig);
      calling = std::thread::id{};
      return;
    }
    std::lock_guard lock(mu);
    if (pending) return;  // one slot: later signals are dropped while it is full
    pending = sig;
    const uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(event_fd, &one, sizeof one);
  }

  // After this returns the callback is not running and never runs again;
  // called from inside the callback, it only prevents later runs (the
  // dispatcher keeps the slot alive until the running call returns).
  void Stop() {
    if (calling.load() == std::this_thread::get_id()) {
      stopped = true;  // callback_mu is held by this very thread
      return;
    }
    std::lock_guard lock(callback_mu);
    stopped = true;
  }

  std::optional<int> Take() {
    std::lock_guard lock(mu);
    std::optional<int> sig;
    sig.swap(pending);
    if (sig) {
      uint64_t count = 0;
      [[maybe_unused]] const auto n = ::read(event_fd, &count, sizeof count);
    }
    return sig;
  }
};

namespace {

constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};

// Written by the signal handler, read by the dispatcher thread. Set once
// before any handler is installed and never closed.
volatile int g_signal_pipe_write = -1;

extern "C" void ForwardSignal(int sig) {
  const int saved_errno = errno;
  const auto byte = static_cast<unsigned char>(sig);
  [[maybe_unused]] const auto n = ::write(g_signal_pipe_write, &byte, 1);
  errno = saved_errno;
}

// The process-wide hub. Handlers are installed while at least one subscriber
// exists; the dispatcher thread, once started, lives as long as the process
// (it only ever blocks in read), like a runtime's signal loop.
class Hub {
 public:
  static Hub& Get() {
    static Hub* hub = new Hub();  // never destroyed: the dispatcher uses it until exit
    return *hub;
  }

  // Fails when signals cannot reach subscribers (no pipe, or a handler that
  // could not be installed); the slot is registered either way, and the
  // default behaviour of the signals stands.
  Status Subscribe(std::shared_ptr<SignalSubscription::Slot> slot) {
    std::lock_guard lock(mu_);
    subscribers_.push_back(std::move(slot));
    if (auto st = startDispatcherLocked(); !st) return st;
    return installHandlersLocked();
  }

  void Unsubscribe(const SignalSubscription::Slot* slot) {
    std::lock_guard lock(mu_);
    std::erase_if(subscribers_, [slot](const auto& s) { return s.get() == slot; });
    if (subscribers_.empty()) restoreHandlersLocked();
  }

 private:
  Status startDispatcherLocked() {
    if (read_fd_ >= 0) return Ok();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return Fail("signal pipe: " + text::ErrnoText(errno));
    // The handler must never block, even if the dispatcher falls behind.
    if (::fcntl(fds[1], F_SETFL, O_NONBLOCK) != 0) {
      const int err = errno;
      ::close(fds[0]);
      ::close(fds[1]);
      return Fail("signal pipe: fcntl: " + text::ErrnoText(err));
    }
    read_fd_ = fds[0];
    g_signal_pipe_write = fds[1];
    std::thread([this] { dispatch(); }).detach();
    return Ok();
  }

  // All handlers or none: a failure puts back the ones already installed.
  Status installHandlersLocked() {
    if (installed_) return Ok();
    for (size_t i = 0; i < kSignals.size(); ++i) {
      struct sigaction action {};
      action.sa_handler = ForwardSignal;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESTART;
      if (::sigaction(kSignals[i], &action, &previous_[i]) != 0) {
        const int err = errno;
        for (size_t j = 0; j < i; ++j) ::sigaction(kSignals[j], &previous_[j], nullptr);
        return Fail("sigaction: " + text::ErrnoText(err));
      }
    }
    installed_ = true;
    return Ok();
  }

  // A disposition that cannot be put back stays ours (and `installed_` stays
  // set), so a later subscription does not record our own handler as the
  // one to restore.
  void restoreHandlersLocked() {
    if (!installed_) return;
    bool restored = true;
    for (size_t i = 0; i < kSignals.size(); ++i) {
      if (::sigaction(kSignals[i], &previous_[i], nullptr) != 0) restored = false;
    }
    installed_ = !restored;
  }

  void dispatch() {
    unsigned char buf[64];
    for (;;) {
      const ssize_t n = ::read(read_fd_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      for (ssize_t i = 0; i < n; ++i) deliver(buf[i]);
    }
  }

  void deliver(int sig) {
    std::unique_lock lock(mu_);
    if (subscribers_.empty()) {
      // Caught just as the last subscriber left: nobody wants it any more, so
      // it gets the behaviour it would have had without us. While our handler
      // is still installed (it could not be put back) raising would only
      // bring the signal back here.
      if (installed_) return;
      lock.unlock();
      ::raise(sig);
      return;
    }
    // Delivered outside the lock: a watcher's callback may end a subscription.
    const auto subscribers = subscribers_;
    lock.unlock();
    for (const auto& slot : subscribers) slot->Deliver(sig);
  }

  std::mutex mu_;
  std::vector<std::shared_ptr<SignalSubscription::Slot>> subscribers_;
  std::array<struct sigaction, kSignals.size()> previous_{};
  bool installed_ = false;
  int read_fd_ = -1;
};

}  // namespace

SignalSubscription::SignalSubscription() : SignalSubscription(std::make_shared<Slot>()) {}

SignalSubscription::SignalSubscription(std::shared_ptr<Slot> slot)
    : slot_(std::move(slot)), started_(Hub::Get().Subscribe(slot_)) {}

Status SignalSubscription::Started() const { return started_; }

SignalSubscription::~SignalSubscription() { Hub::Get().Unsubscribe(slot_.get()); }

std::optional<int> SignalSubscription::TryReceive() { return slot_->Take(); }

int SignalSubscription::ReadyFd() const { return slot_->event_fd; }

std::optional<int> SignalSubscription::Wait(const Context& ctx) {
  for (;;) {
    if (auto sig = slot_->Take()) return sig;
    if (ctx.done()) return std::nullopt;
    const int done_fd = ctx.done_fd();
    std::array<pollfd, 2> fds{{{slot_->event_fd, POLLIN, 0}, {done_fd, POLLIN, 0}}};
    // Without a done_fd (descriptor shortage) fall back to checking now and then.
    const int timeout_ms = done_fd >= 0 ? -1 : 100;
    ::poll(fds.data(), done_fd >= 0 ? 2 : 1, timeout_ms);
  }
}

struct SignalWatcher::Impl {
  explicit Impl(std::function<void(int)> on_signal)
      : slot(std::make_shared<SignalSubscription::Slot>(std::move(on_signal))), subscription(slot) {}
  std::shared_ptr<SignalSubscription::Slot> slot;
  SignalSubscription subscription;
};

SignalWatcher::SignalWatcher(std::function<void(int)> on_signal)
    : impl_(std::make_unique<Impl>(std::move(on_signal))) {}

Status SignalWatcher::Started() const { return impl_->subscription.Started(); }

SignalWatcher::~SignalWatcher() { impl_->slot->Stop(); }

}  // namespace nimbrel::shared
