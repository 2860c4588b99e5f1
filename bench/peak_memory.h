#pragma once
// Peak memory of one piece of work, measured in a fresh child process so
// that earlier runs in the benchmark do not count: how far the peak resident
// size grows while it runs.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>

// The growth in KiB, or nothing when `work` failed (returned false) or the
// child could not be made.
template <class Work>
std::optional<long> PeakGrowthKiB(Work work) {
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid == 0) {
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    const bool ok = work();
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    const long grown_kib = after.ru_maxrss - before.ru_maxrss;
    [[maybe_unused]] auto n = ::write(fds[1], &grown_kib, sizeof grown_kib);
    ::_exit(ok ? 0 : 1);
  }
  ::close(fds[1]);
  long grown_kib = 0;
  const bool got = pid > 0 && ::read(fds[0], &grown_kib, sizeof grown_kib) == sizeof grown_kib;
  ::close(fds[0]);
  int status = 1;
  if (pid > 0) ::waitpid(pid, &status, 0);
  if (!got || status != 0) return std::nullopt;
  return grown_kib;
}
