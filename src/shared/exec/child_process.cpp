#include "shared/exec/child_process.h"

#include "shared/text/errno_text.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

namespace nimbrel::shared::exec {
namespace {

using std::chrono::milliseconds;

constexpr size_t kReadChunk = 256 * 1024;
// A bigger stdout pipe means fewer wake-ups for programs with large output.
constexpr int kStdoutPipeSize = 1024 * 1024;
// How often a group that outlives its leader is checked during the grace.
constexpr milliseconds kGroupCheckInterval{10};

int PidfdOpen(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// True while a process of the group still runs. Zombies do not count: ours
// are reaped by us, the rest wait for whoever adopted them (init may take a
// while), and neither holds anything.
bool GroupAlive(pid_t pgid) {
  if (::kill(-pgid, 0) != 0 && errno != EPERM) return false;
  std::error_code ec;
  std::filesystem::directory_iterator proc("/proc", ec);
  if (ec) return true;
  for (const auto& entry : proc) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])) == 0) continue;
    std::ifstream stat_file(entry.path() / "stat");
    std::string stat;
    if (!std::getline(stat_file, stat)) continue;
    // "pid (comm) state ppid pgrp ...": comm may hold anything, so read after its last ')'.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 1));
    char state = 0;
    long ppid = 0;
    long pgrp = 0;
    if (fields >> state >> ppid >> pgrp && pgrp == pgid && state != 'Z' && state != 'X') return true;
  }
  return false;
}

int PollTimeoutMs(std::optional<Clock::time_point> until) {
  if (!until) return -1;
  const auto left = std::chrono::ceil<milliseconds>(*until - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// The C-level pieces posix_spawn needs, released on every way out.
struct SpawnSetup {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attr{};
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

std::vector<char*> CStrings(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (const auto& s : strings) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace

Result<ChildProcess> ChildProcess::Start(const SpawnRequest& request) {
  if (!request.dir.empty()) {
    struct stat st {};
    if (::stat(request.dir.c_str(), &st) != 0) {
      return Fail(fmt::format("chdir {}: {}", request.dir, text::ErrnoText(errno)));
    }
  }

  SpawnSetup setup;
  // The child leads a new process group, so that ending it ends everything it
  // started, and a Ctrl+C meant for us is not delivered to it twice.
  short flags = POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  posix_spawnattr_setflags(&setup.attr, flags);
  posix_spawnattr_setpgroup(&setup.attr, 0);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int sig : {SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGPIPE, SIGCHLD, SIGTSTP, SIGTTIN, SIGTTOU}) {
    sigaddset(&defaults, sig);
  }
  posix_spawnattr_setsigdefault(&setup.attr, &defaults);

  if (!request.dir.empty()) posix_spawn_file_actions_addchdir_np(&setup.actions, request.dir.c_str());

  std::array<int, 2> out_pipe{-1, -1};
  std::array<int, 2> err_pipe{-1, -1};
  auto close_pipes = [&] {
    for (int* fd : {&out_pipe[0], &out_pipe[1], &err_pipe[0], &err_pipe[1]}) CloseFd(*fd);
  };
  if (request.stdio == SpawnRequest::Stdio::kCapture) {
    if (::pipe2(out_pipe.data(), O_CLOEXEC) != 0 || ::pipe2(err_pipe.data(), O_CLOEXEC) != 0) {
      const int e = errno;
      close_pipes();
      return Fail(fmt::format("pipe: {}", text::ErrnoText(e)));
    }
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, out_pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, err_pipe[1], STDERR_FILENO);
    ::fcntl(out_pipe[0], F_SETPIPE_SZ, kStdoutPipeSize);
  } else if (request.foreground_tty >= 0) {
    // glibc makes the group the terminal's foreground group inside the child,
    // before exec, so the program never touches the terminal from the background.
    posix_spawn_file_actions_addtcsetpgrp_np(&setup.actions, request.foreground_tty);
  }

  auto argv = CStrings(request.argv);
  std::vector<char*> envp;
  if (request.env) envp = CStrings(*request.env);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, request.path.c_str(), &setup.actions, &setup.attr, argv.data(),
                               request.env ? envp.data() : environ);
  CloseFd(out_pipe[1]);
  CloseFd(err_pipe[1]);
  if (rc != 0) {
    close_pipes();
    return Fail(fmt::format("fork/exec {}: {}", request.path, text::ErrnoText(rc)));
  }
  for (const int fd : {out_pipe[0], err_pipe[0]}) {
    if (fd >= 0) ::fcntl(fd, F_SETFL, O_NONBLOCK);
  }
  return ChildProcess(pid, PidfdOpen(pid), out_pipe[0], err_pipe[0]);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::exchange(other.pidfd_, -1)),
      out_fd_(std::exchange(other.out_fd_, -1)),
      err_fd_(std::exchange(other.err_fd_, -1)),
      reaped_(std::exchange(other.reaped_, true)) {}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !reaped_) {
    ::kill(-pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  CloseFds();
}

void ChildProcess::CloseFds() {
  CloseFd(pidfd_);
  CloseFd(out_fd_);
  CloseFd(err_fd_);
}

ChildExit ChildProcess::Wait(const Context& ctx, const Sink& on_stdout, const Sink& on_stderr) {
  ChildExit exit;
  std::vector<char> buffer(kReadChunk);
  const int done_fd = ctx.done_fd();
  std::optional<Clock::time_point> kill_at;      // set when SIGTERM went to the group
  bool killed = false;                           // SIGKILL went to the group
  std::optional<Clock::time_point> drain_until;  // set when the program was reaped

  auto reap = [&](int options) {
    int status = 0;
    pid_t r = -1;
    do {
      r = ::waitpid(pid_, &status, options);
    } while (r < 0 && errno == EINTR);
    if (r == pid_ || (r < 0 && errno == ECHILD)) {
      reaped_ = true;
      exit.wait_status = status;
      drain_until = Clock::now() + kDrainGrace;
      CloseFd(pidfd_);
    }
  };
  auto end_group = [&] {
    exit.ended_by_context = true;
    ::kill(-pid_, SIGTERM);
    kill_at = Clock::now() + kTerminateGrace;
  };
  auto read_into = [&](int& fd, const Sink& sink) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n > 0) {
      if (sink) sink(std::string_view(buffer.data(), static_cast<size_t>(n)));
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      CloseFd(fd);
    }
  };

  if (ctx.done()) end_group();
  for (;;) {
    const auto now = Clock::now();
    if (kill_at && !killed && now >= *kill_at) {
      ::kill(-pid_, SIGKILL);
      killed = true;
    }
    // After our SIGTERM the group has settled once nothing of it is left or
    // it has been sent SIGKILL (which nothing survives).
    const bool group_settled = !kill_at || killed || !GroupAlive(pid_);
    const bool pipes_open = out_fd_ >= 0 || err_fd_ >= 0;
    if (reaped_ && group_settled && (!pipes_open || now >= *drain_until)) break;

    std::array<pollfd, 4> fds{};
    nfds_t count = 0;
    auto add = [&](int fd) -> pollfd* {
      if (fd < 0) return nullptr;
      fds[count] = pollfd{fd, POLLIN, 0};
      return &fds[count++];
    };
    pollfd* out_poll = add(out_fd_);
    pollfd* err_poll = add(err_fd_);
    pollfd* exit_poll = reaped_ ? nullptr : add(pidfd_);
    pollfd* done_poll = kill_at || (reaped_ && now >= *drain_until) ? nullptr : add(done_fd);

    std::optional<Clock::time_point> wake;
    auto wake_by = [&](Clock::time_point t) { wake = wake ? std::min(*wake, t) : t; };
    if (!reaped_ && pidfd_ < 0) wake_by(now + kGroupCheckInterval);  // no pidfd: check now and then
    if (kill_at && !killed) wake_by(reaped_ ? std::min(*kill_at, now + kGroupCheckInterval) : *kill_at);
    if (reaped_ && pipes_open) wake_by(*drain_until);
    if (done_fd < 0 && !kill_at) wake_by(now + kGroupCheckInterval);

    const int ready = ::poll(fds.data(), count, PollTimeoutMs(wake));
    if (ready < 0 && errno != EINTR) break;
    if (out_poll != nullptr && out_poll->revents != 0) read_into(out_fd_, on_stdout);
    if (err_poll != nullptr && err_poll->revents != 0) read_into(err_fd_, on_stderr);
    if (!reaped_ && (pidfd_ < 0 || (exit_poll != nullptr && exit_poll->revents != 0))) reap(WNOHANG);
    const bool ctx_done = (done_poll != nullptr && done_poll->revents != 0) || (done_fd < 0 && ctx.done());
    if (ctx_done && !kill_at) {
      if (!reaped_) {
        end_group();
      } else {
        drain_until = Clock::now();  // ended on its own; stop waiting for stray output
      }
    }
  }
  if (!reaped_) reap(0);
  CloseFds();
  return exit;
}

}  // namespace nimbrel::shared::exec
