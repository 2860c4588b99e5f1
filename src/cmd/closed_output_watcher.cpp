#include "cmd/closed_output_watcher.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace nimbrel::cmd {
namespace {

// Only these report a reader that has gone (POLLERR, or POLLHUP for a socket).
bool ClosesAtFarEnd(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

}  // namespace

ClosedOutputWatcher::ClosedOutputWatcher(std::function<void(int fd)> on_closed) {
  const bool out = ClosesAtFarEnd(STDOUT_FILENO);
  const bool err = ClosesAtFarEnd(STDERR_FILENO);
  if (!out && !err) return;
  std::array<int, 2> fds{-1, -1};
  if (::pipe(fds.data()) != 0) return;  // unwatched: a failed write still stops the run
  stop_read_ = shared::files::UniqueFd(fds[0]);
  stop_write_ = shared::files::UniqueFd(fds[1]);
  for (const int fd : fds) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  thread_ = std::thread([this, on_closed = std::move(on_closed), out, err] { watch(on_closed, out, err); });
}

ClosedOutputWatcher::~ClosedOutputWatcher() {
  if (!thread_.joinable()) return;
  const char stop = 0;
  while (::write(stop_write_.get(), &stop, 1) < 0 && errno == EINTR) {
  }
  thread_.join();
}

void ClosedOutputWatcher::watch(std::function<void(int fd)> on_closed, bool out, bool err) const {
  // No events asked for: poll reports the error and hang-up states anyway,
  // and never a writable pipe.
  std::array<pollfd, 3> fds{};
  nfds_t count = 0;
  fds[count++] = pollfd{stop_read_.get(), POLLIN, 0};
  if (out) fds[count++] = pollfd{STDOUT_FILENO, 0, 0};
  if (err) fds[count++] = pollfd{STDERR_FILENO, 0, 0};
  for (;;) {
    if (::poll(fds.data(), count, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents != 0) return;
    for (nfds_t i = 1; i < count; ++i) {
      if ((fds[i].revents & (POLLERR | POLLHUP)) != 0) {
        on_closed(fds[i].fd);
        return;
      }
    }
  }
}

}  // namespace nimbrel::cmd
