#pragma once
// Notices that nobody reads our output any more: standard output or error
// is a pipe (or socket) whose reader has gone, as when `nimbrel ... | head -1`
// has had its line. A long step that prints nothing (a clone, an
// installation) would otherwise run to its end for nobody; the run stops at
// once instead, like on a signal.

#include <functional>
#include <thread>

#include "shared/files/unique_fd.h"

namespace nimbrel::cmd {

class ClosedOutputWatcher {
 public:
  // Calls `on_closed` with the descriptor (STDOUT_FILENO or STDERR_FILENO)
  // once, on the watcher's own thread, when the first of them is closed at
  // the far end. Terminals and files are not watched: they do not close
  // that way (a terminal that goes away sends SIGHUP).
  explicit ClosedOutputWatcher(std::function<void(int fd)> on_closed);
  // Stops watching; `on_closed` does not run after it returns.
  ~ClosedOutputWatcher();
  ClosedOutputWatcher(const ClosedOutputWatcher&) = delete;
  ClosedOutputWatcher& operator=(const ClosedOutputWatcher&) = delete;

 private:
  void watch(std::function<void(int fd)> on_closed, bool out, bool err) const;

  shared::files::UniqueFd stop_read_;
  shared::files::UniqueFd stop_write_;
  std::thread thread_;
};

}  // namespace nimbrel::cmd
