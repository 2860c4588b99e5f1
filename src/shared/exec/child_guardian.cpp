#include "shared/exec/child_guardian.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <limits>
#include <mutex>
#include <new>
#include <string_view>

#include "shared/exec/child_process.h"

namespace nimbrel::shared::exec {
namespace {

using std::chrono::nanoseconds;

// More programs than ever run at once in one run (the doctor starts a few
// dozen); a program beyond it is left to the runner alone.
constexpr size_t kSlots = 1024;
// How often the guardian looks whether the groups it ended are gone.
constexpr auto kGoneCheckInterval = std::chrono::milliseconds(10);
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

// A slot's life. Ours: kFree -> kClaimed -> kWatched, and back to kFree.
// The guardian's: kWatched -> kSignalling -> kTermSent -> kSignalling ->
// kKillSent. kSignalling lasts one kill(): whoever frees the slot waits it
// out, so no signal goes to a number after its process was reaped.
enum State : int32_t { kFree, kClaimed, kWatched, kSignalling, kTermSent, kKillSent };

struct Slot {
  std::atomic<int32_t> state{kFree};
  std::atomic<int32_t> target{0};  // -pgid or pid
  std::atomic<int64_t> end_at{0};  // steady-clock nanoseconds; 0 = only when we die
};

// Shared between us and the guardian (mapped before the fork), so that
// watching a program costs a few stores, not a message: the guardian is
// woken through the pipe only when a run ends before its next due time.
struct Table {
  // The guardian's next due time; 0 while it scans (then every new watch
  // wakes it), kNever when nothing is due.
  std::atomic<int64_t> next_wake{0};
  std::array<Slot, kSlots> slots;
};
static_assert(std::atomic<int64_t>::is_always_lock_free && std::atomic<int32_t>::is_always_lock_free,
              "the table is shared between processes: its atomics must not hide a lock");

int64_t Now() { return std::chrono::duration_cast<nanoseconds>(Clock::now().time_since_epoch()).count(); }

int64_t GraceNs() { return std::chrono::duration_cast<nanoseconds>(ChildProcess::kTerminateGrace).count(); }

bool Alive(pid_t target) { return ::kill(target, 0) == 0 || errno == EPERM; }

void Pause(nanoseconds d) {
  timespec ts{static_cast<time_t>(d.count() / 1'000'000'000), static_cast<long>(d.count() % 1'000'000'000)};
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// Whether the leader of `target` (-pgid or pid) has ended and waits to be
// reaped: it answered before its end time, however late its caller gets to
// it. Async-signal-safe; false where /proc does not tell.
bool LeaderEnded(pid_t target) {
#ifdef __linux__
  std::array<char, 32> path{};
  std::array<char, 16> digits{};
  auto pid = static_cast<uint32_t>(target < 0 ? -target : target);
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + pid % 10);
    pid /= 10;
  } while (pid > 0 && n < digits.size());
  size_t at = 0;
  for (const char c : std::string_view("/proc/")) path[at++] = c;
  while (n > 0) path[at++] = digits[--n];
  for (const char c : std::string_view("/stat")) path[at++] = c;
  const int fd = ::open(path.data(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::array<char, 512> stat{};
  const ssize_t got = ::read(fd, stat.data(), stat.size() - 1);
  ::close(fd);
  if (got <= 0) return false;
  // "pid (comm) S ...": the state follows the last ')'.
  for (ssize_t i = got - 1; i >= 0; --i) {
    if (stat[static_cast<size_t>(i)] == ')') return i + 2 < got && stat[static_cast<size_t>(i + 2)] == 'Z';
  }
  return false;
#else
  (void)target;
  return false;
#endif
}

// Sends `sig` to a watched slot's target unless we freed it meanwhile;
// `to` is the state afterwards.
void SignalSlot(Slot& slot, int32_t from, int sig, int32_t to) {
  int32_t expected = from;
  if (!slot.state.compare_exchange_strong(expected, kSignalling)) return;
  ::kill(slot.target.load(), sig);
  slot.state.store(to);
}

// We are gone: every group still watched gets SIGTERM, and SIGKILL if
// anything of it is left after the grace.
[[noreturn]] void EndAll(Table& table) {
  std::array<pid_t, kSlots> targets{};
  size_t count = 0;
  for (Slot& slot : table.slots) {
    const int32_t state = slot.state.load();
    if (state == kWatched || state == kTermSent || state == kKillSent) targets[count++] = slot.target.load();
  }
  for (size_t i = 0; i < count; ++i) ::kill(targets[i], SIGTERM);
  const int64_t kill_at = Now() + GraceNs();
  for (;;) {
    bool any = false;
    for (size_t i = 0; i < count && !any; ++i) any = Alive(targets[i]);
    if (!any) break;
    if (Now() >= kill_at) {
      for (size_t i = 0; i < count; ++i) ::kill(targets[i], SIGKILL);
      break;
    }
    Pause(kGoneCheckInterval);
  }
  ::_exit(0);
}

// What runs in the forked process. Only async-signal-safe calls: the
// process we forked from may have other threads, and a lock one of them
// held (malloc's) stays taken here for ever.
[[noreturn]] void Guard(int fd, Table& table) {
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
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

  std::array<int64_t, kSlots> kill_at{};  // per slot, once its SIGTERM went
  // Per slot, the end time of a watch whose program had ended by then: it
  // is left alone until its slot is watched anew.
  std::array<int64_t, kSlots> answered{};
  const int64_t grace = GraceNs();
  for (;;) {
    // Every watch from here on wakes us until the next due time is known.
    table.next_wake.store(0);
    const int64_t now = Now();
    int64_t next = kNever;
    for (size_t i = 0; i < kSlots; ++i) {
      Slot& slot = table.slots[i];
      const int32_t state = slot.state.load();
      if (state == kWatched) {
        const int64_t end_at = slot.end_at.load();
        if (end_at == 0) continue;
        if (now < end_at) {
          next = std::min(next, end_at);
          continue;
        }
        if (answered[i] == end_at) continue;
        if (LeaderEnded(slot.target.load())) {
          answered[i] = end_at;
          continue;
        }
        kill_at[i] = end_at + grace;
        SignalSlot(slot, kWatched, SIGTERM, kTermSent);
        next = std::min(next, kill_at[i]);
      } else if (state == kTermSent) {
        if (now < kill_at[i]) {
          next = std::min(next, kill_at[i]);
          continue;
        }
        SignalSlot(slot, kTermSent, SIGKILL, kKillSent);
      }
    }
    table.next_wake.store(next);

    int timeout = -1;
    if (next != kNever) {
      const int64_t left_ms = (next - Now() + 999'999) / 1'000'000;
      timeout = static_cast<int>(std::clamp<int64_t>(left_ms, 0, 60'000));
    }
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, timeout);
    // The pipe carries wake-ups only; its end-of-file is our end.
    std::array<char, 256> drain{};
    for (;;) {
      const ssize_t n = ::read(fd, drain.data(), drain.size());
      if (n > 0) continue;
      if (n < 0 && errno == EINTR) continue;
      if (n == 0 || errno != EAGAIN) EndAll(table);
      break;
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

struct Guardian {
  Table* table = nullptr;
  int wake_fd = -1;  // our end of the pipe
};

Guardian StartGuardian() {
  void* memory = ::mmap(nullptr, sizeof(Table), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return {};
  auto* table = new (memory) Table();
  std::array<int, 2> fds{-1, -1};
  if (::pipe(fds.data()) != 0) {
    ::munmap(memory, sizeof(Table));
    return {};
  }
  // Our end must not reach the programs we start: the guardian would then
  // wait for them, not for us.
  ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Nothing of ours stays open here: a lock, our output or another
    // program's pipe held by the guardian would outlive us with it.
    CloseAllBut(fds[0]);
    Guard(fds[0], *table);
  }
  ::close(fds[0]);
  if (pid < 0) {
    ::close(fds[1]);
    ::munmap(memory, sizeof(Table));
    return {};
  }
  // A guardian that stopped reading never holds a run up.
  ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  return {table, fds[1]};
}

const Guardian& TheGuardian() {
  static std::once_flag started;
  static Guardian guardian;
  std::call_once(started, [] { guardian = StartGuardian(); });
  return guardian;
}

}  // namespace

int GuardChild(pid_t target, std::optional<Clock::time_point> end_at) {
  const Guardian& guardian = TheGuardian();
  if (guardian.table == nullptr) return -1;
  for (size_t i = 0; i < kSlots; ++i) {
    Slot& slot = guardian.table->slots[i];
    int32_t expected = kFree;
    if (!slot.state.compare_exchange_strong(expected, kClaimed)) continue;
    const int64_t at = end_at ? std::chrono::duration_cast<nanoseconds>(end_at->time_since_epoch()).count() : 0;
    slot.target.store(target);
    slot.end_at.store(at);
    slot.state.store(kWatched);
    // Published before the due time is read: either the guardian's scan
    // sees this slot, or we see a due time that does not include it.
    const int64_t wake = guardian.table->next_wake.load();
    if (at != 0 && (wake == 0 || at < wake)) {
      const char byte = 0;
      while (::write(guardian.wake_fd, &byte, 1) < 0 && errno == EINTR) {
      }
    }
    return static_cast<int>(i);
  }
  return -1;
}

bool ForgetChild(int slot_id) {
  const Guardian& guardian = TheGuardian();
  if (guardian.table == nullptr || slot_id < 0 || static_cast<size_t>(slot_id) >= kSlots) return false;
  Slot& slot = guardian.table->slots[static_cast<size_t>(slot_id)];
  // A signal on its way is waited out (one kill() call); a guardian that
  // died in it is given up on after a while.
  for (int spins = 0; spins < 100'000; ++spins) {
    int32_t state = slot.state.load();
    if (state == kSignalling) {
      ::sched_yield();
      continue;
    }
    if (slot.state.compare_exchange_strong(state, kFree)) return state == kTermSent || state == kKillSent;
  }
  slot.state.store(kFree);
  return true;  // stuck in the middle of a signal
}

}  // namespace nimbrel::shared::exec
