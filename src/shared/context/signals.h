#pragma once
// One process-wide hub that turns SIGINT, SIGTERM and SIGHUP into notifications for
// any number of subscribers. With no subscriber the default behaviour stands
// (the process ends); while one exists, signals are delivered to it instead.
// The handler only writes the signal number to a pipe (async-signal-safe); a
// dispatcher thread hands it to every subscriber. When the last subscriber
// leaves, the dispositions found at the first subscription are put back.

#include <functional>
#include <memory>
#include <optional>

#include "shared/context/context.h"

namespace nimbrel::shared {

class SignalSubscription {
 public:
  SignalSubscription();
  ~SignalSubscription();
  SignalSubscription(const SignalSubscription&) = delete;
  SignalSubscription& operator=(const SignalSubscription&) = delete;

  // Blocks until a signal arrives (returns its number) or `ctx` is done
  // (returns nothing). A signal that arrived earlier is returned at once;
  // the queue holds one signal, later ones while it is full are dropped.
  std::optional<int> Wait(const Context& ctx);
  // The pending signal, if any, without blocking.
  std::optional<int> TryReceive();
  // Readable while a signal is pending, for callers that poll other
  // descriptors too (the raw-mode keyboard). Never read it; use TryReceive.
  [[nodiscard]] int ReadyFd() const;
  // Whether signals reach this subscription; an error (no pipe, a handler
  // that could not be installed) means the signals keep their default action.
  [[nodiscard]] Status Started() const;

  struct Slot;
  // A subscription whose slot runs a callback (the watcher's).
  explicit SignalSubscription(std::shared_ptr<Slot> slot);

 private:
  std::shared_ptr<Slot> slot_;
  Status started_;
};

// Runs `on_signal` on the hub's dispatcher thread each time SIGINT/SIGTERM/SIGHUP
// arrives while the guard lives; typically cancels a context, so it must not
// block. After the destructor returns the callback never runs again
// (destroying the watcher from its own callback is allowed).
class SignalWatcher {
 public:
  template <class F>
  explicit SignalWatcher(F on_signal) : SignalWatcher(std::function<void(int)>(std::move(on_signal))) {}
  explicit SignalWatcher(std::function<void(int)> on_signal);
  ~SignalWatcher();
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;
  // As SignalSubscription::Started.
  [[nodiscard]] Status Started() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace nimbrel::shared
