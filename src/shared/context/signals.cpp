#include "shared/context/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <thread>
#include <vector>

#include "shared/text/errno_text.h"

namespace nimbrel::shared {

// One pending signal per subscriber. The eventfd is readable while a signal
// is pending, so Wait can poll it together with the context's done_fd.
struct SignalSubscription::Slot {
  std::mutex mu;
  std::optional<int> pending;
  int event_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

  Slot() = default;
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;
  ~Slot() {
    if (event_fd >= 0) ::close(event_fd);
  }

  void Deliver(int sig) {
    std::lock_guard lock(mu);
    if (pending) return;  // one slot: later signals are dropped while it is full
    pending = sig;
    const uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(event_fd, &one, sizeof one);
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
    if (auto st = StartDispatcherLocked(); !st) return st;
    return InstallHandlersLocked();
  }

  void Unsubscribe(const SignalSubscription::Slot* slot) {
    std::lock_guard lock(mu_);
    std::erase_if(subscribers_, [slot](const auto& s) { return s.get() == slot; });
    if (subscribers_.empty()) RestoreHandlersLocked();
  }

 private:
  Status StartDispatcherLocked() {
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
    std::thread([this] { Dispatch(); }).detach();
    return Ok();
  }

  // All handlers or none: a failure puts back the ones already installed.
  Status InstallHandlersLocked() {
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
  void RestoreHandlersLocked() {
    if (!installed_) return;
    bool restored = true;
    for (size_t i = 0; i < kSignals.size(); ++i) {
      if (::sigaction(kSignals[i], &previous_[i], nullptr) != 0) restored = false;
    }
    installed_ = !restored;
  }

  void Dispatch() {
    unsigned char buf[64];
    for (;;) {
      const ssize_t n = ::read(read_fd_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      for (ssize_t i = 0; i < n; ++i) Deliver(buf[i]);
    }
  }

  void Deliver(int sig) {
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
    for (const auto& slot : subscribers_) slot->Deliver(sig);
  }

  std::mutex mu_;
  std::vector<std::shared_ptr<SignalSubscription::Slot>> subscribers_;
  std::array<struct sigaction, kSignals.size()> previous_{};
  bool installed_ = false;
  int read_fd_ = -1;
};

}  // namespace

SignalSubscription::SignalSubscription() : slot_(std::make_shared<Slot>()), started_(Hub::Get().Subscribe(slot_)) {}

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

// The watcher's thread holds its own reference to what it uses, so a watcher
// destroyed from inside its callback does not pull the state from under it.
struct SignalWatcher::Impl {
  struct Shared {
    SignalSubscription subscription;
    std::pair<Context, CancelFunc> stop = WithCancel(Context::Background());
    std::function<void(int)> on_signal;
  };
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();
  std::thread thread;
};

SignalWatcher::SignalWatcher(std::function<void(int)> on_signal) : impl_(std::make_unique<Impl>()) {
  impl_->shared->on_signal = std::move(on_signal);
  impl_->thread = std::thread([shared = impl_->shared] {
    const Context& stopped = shared->stop.first;
    for (;;) {
      const auto sig = shared->subscription.Wait(stopped);
      if (!sig || stopped.done()) return;
      shared->on_signal(*sig);
    }
  });
}

Status SignalWatcher::Started() const { return impl_->shared->subscription.Started(); }

SignalWatcher::~SignalWatcher() {
  impl_->shared->stop.second();
  if (impl_->thread.get_id() == std::this_thread::get_id()) {
    impl_->thread.detach();  // destroyed from its own callback; the loop ends right after it
  } else {
    impl_->thread.join();
  }
}

}  // namespace nimbrel::shared
