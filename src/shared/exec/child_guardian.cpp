#include "shared/exec/child_guardian.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <mutex>

#include "shared/exec/child_process.h"

namespace nimbrel::shared::exec {
namespace {

using std::chrono::nanoseconds;

// One request on the pipe; smaller than PIPE_BUF, so each write arrives whole.
struct Message {
  int32_t op;      // kWatch or kForget
  int32_t target;  // -pgid or pid
  int64_t end_at;  // steady-clock nanoseconds; 0 = none
};
constexpr int32_t kWatch = 1;
constexpr int32_t kForget = 2;

// More programs than ever run at once in one run (the doctor starts a few
// dozen); a group beyond it is left to the runner alone. The sender counts
// too, so the guardian never drops a request.
constexpr size_t kMaxWatched = 1024;
// How often the guardian looks whether the groups it ended are gone.
constexpr auto kGoneCheckInterval = std::chrono::milliseconds(10);

int64_t Now() { return std::chrono::duration_cast<nanoseconds>(Clock::now().time_since_epoch()).count(); }

int64_t GraceNs() { return std::chrono::duration_cast<nanoseconds>(ChildProcess::kTerminateGrace).count(); }

struct Watched {
  pid_t target;
  int64_t term_at;  // 0 = only when we die
  int64_t kill_at;  // set once SIGTERM went; 0 = not yet, or SIGKILL went
};

bool Alive(pid_t target) { return ::kill(target, 0) == 0 || errno == EPERM; }

void Pause(nanoseconds d) {
  timespec ts{static_cast<time_t>(d.count() / 1'000'000'000), static_cast<long>(d.count() % 1'000'000'000)};
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// What runs in the forked process. Only async-signal-safe calls: the
// process we forked from may have other threads, and a lock one of them
// held (malloc's) stays taken here for ever.
[[noreturn]] void Guard(int fd) {
  // Away from the terminal's signals (a Ctrl+C is ours to handle) and from
  // anything sent to our process group.
  ::setpgid(0, 0);
  for (const int sig : {SIGINT, SIGQUIT, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU}) ::signal(sig, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
#ifdef __linux__
  ::prctl(PR_SET_NAME, "nimbrel-guard", 0, 0, 0);
#endif
  // Read until nothing is left, then back to poll for the next due time.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

  std::array<Watched, kMaxWatched> watched{};
  size_t count = 0;
  std::array<Message, 64> messages{};
  size_t pending = 0;  // bytes of a message cut short by a read
  const int64_t grace = GraceNs();

  for (;;) {
    int64_t wake = 0;
    for (size_t i = 0; i < count; ++i) {
      const int64_t due = watched[i].kill_at != 0 ? watched[i].kill_at : watched[i].term_at;
      if (due != 0 && (wake == 0 || due < wake)) wake = due;
    }
    int timeout = -1;
    if (wake != 0) {
      const int64_t left_ms = (wake - Now() + 999'999) / 1'000'000;
      timeout = static_cast<int>(left_ms < 0 ? 0 : (left_ms > 60'000 ? 60'000 : left_ms));
    }
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, timeout);

    // Every request written so far is read before any signal goes: one
    // that forgets a group always arrives before that group is reaped.
    bool gone = false;
    for (;;) {
      auto* bytes = reinterpret_cast<char*>(messages.data());
      const ssize_t n = ::read(fd, bytes + pending, sizeof messages - pending);
      if (n == 0) {
        gone = true;
        break;
      }
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN) break;
        gone = true;
        break;
      }
      const size_t total = pending + static_cast<size_t>(n);
      const size_t whole = total / sizeof(Message);
      for (size_t m = 0; m < whole; ++m) {
        const Message& msg = messages[m];
        if (msg.op == kWatch && count < kMaxWatched) {
          watched[count++] = Watched{msg.target, msg.end_at, 0};
        } else if (msg.op == kForget) {
          for (size_t i = 0; i < count; ++i) {
            if (watched[i].target != msg.target) continue;
            watched[i] = watched[--count];
            break;
          }
        }
      }
      pending = total % sizeof(Message);
      if (pending != 0) std::memmove(bytes, bytes + whole * sizeof(Message), pending);
    }

    if (gone) {
      for (size_t i = 0; i < count; ++i) ::kill(watched[i].target, SIGTERM);
      const int64_t kill_at = Now() + grace;
      for (;;) {
        bool any = false;
        for (size_t i = 0; i < count && !any; ++i) any = Alive(watched[i].target);
        if (!any) break;
        if (Now() >= kill_at) {
          for (size_t i = 0; i < count; ++i) ::kill(watched[i].target, SIGKILL);
          break;
        }
        Pause(kGoneCheckInterval);
      }
      ::_exit(0);
    }

    const int64_t now = Now();
    for (size_t i = 0; i < count; ++i) {
      Watched& w = watched[i];
      if (w.kill_at == 0 && w.term_at != 0 && now >= w.term_at) {
        ::kill(w.target, SIGTERM);
        w.kill_at = w.term_at + grace;
        w.term_at = 0;
      } else if (w.kill_at != 0 && now >= w.kill_at) {
        ::kill(w.target, SIGKILL);
        w.kill_at = 0;
      }
    }
  }
}

void CloseAllBut(int keep) {
#ifdef __linux__
  if (keep > 0) ::close_range(0, static_cast<unsigned>(keep) - 1, 0);
  ::close_range(static_cast<unsigned>(keep) + 1, ~0U, 0);
#else
  const long max = ::sysconf(_SC_OPEN_MAX);
  for (int fd = 0; fd < (max > 0 ? max : 1024); ++fd) {
    if (fd != keep) ::close(fd);
  }
#endif
}

// Our end of the pipe, -1 when there is no guardian.
int StartGuardian() {
  std::array<int, 2> fds{-1, -1};
  if (::pipe(fds.data()) != 0) return -1;
  // Our end must not reach the programs we start: the guardian would then
  // wait for them, not for us.
  ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Nothing of ours stays open here: a lock, our output or another
    // program's pipe held by the guardian would outlive us with it.
    CloseAllBut(fds[0]);
    Guard(fds[0]);
  }
  ::close(fds[0]);
  if (pid < 0) {
    ::close(fds[1]);
    return -1;
  }
  // A guardian that stopped reading never holds a run up.
  ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  return fds[1];
}

int GuardianFd() {
  static std::once_flag started;
  static int fd = -1;
  std::call_once(started, [] { fd = StartGuardian(); });
  return fd;
}

// How many targets the guardian watches (taken, not yet forgotten).
std::atomic<size_t> g_watched{0};

bool Send(const Message& message) {
  const int fd = GuardianFd();
  if (fd < 0) return false;
  ssize_t n = -1;
  do {
    n = ::write(fd, &message, sizeof message);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(sizeof message);
}

}  // namespace

bool GuardChild(pid_t target, std::optional<Clock::time_point> end_at) {
  if (g_watched.fetch_add(1) >= kMaxWatched) {
    g_watched.fetch_sub(1);
    return false;
  }
  const int64_t at =
      end_at ? std::chrono::duration_cast<nanoseconds>(end_at->time_since_epoch()).count() : 0;
  if (Send(Message{kWatch, target, at})) return true;
  g_watched.fetch_sub(1);
  return false;
}

void ForgetChild(pid_t target) {
  // Sent even should the write fail: nothing better can be done, and the
  // guardian then only ever signals a group that is gone.
  Send(Message{kForget, target, 0});
  g_watched.fetch_sub(1);
}

}  // namespace nimbrel::shared::exec
