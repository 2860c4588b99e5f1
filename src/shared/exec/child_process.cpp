#include "shared/exec/child_process.h"

#include "shared/exec/child_guardian.h"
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
#include <memory>
#include <sstream>

#include <fmt/format.h>

#include "shared/files/unique_fd.h"

namespace nimbrel::shared::exec {
namespace {

using std::chrono::milliseconds;

// Read into a buffer on the stack: a heap block this size would be mapped and
// unmapped for every program.
constexpr size_t kReadChunk = 64 * 1024;
// A bigger stdout pipe means fewer wake-ups for programs with large output.
constexpr int kStdoutPipeSize = 1024 * 1024;
// How often a group that outlives its leader is checked during the grace.
constexpr milliseconds kGroupCheckInterval{10};

files::UniqueFd PidfdOpen(pid_t pid) {
#ifdef SYS_pidfd_open
  return files::UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
  (void)pid;
  return files::UniqueFd();
#endif
}

// The posix_spawn* calls return an error number instead of setting errno.
Status Checked(int rc, std::string_view call) {
  if (rc != 0) return Fail(fmt::format("{}: {}", call, text::ErrnoText(rc)));
  return Ok();
}

Status SetNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    return Fail(fmt::format("fcntl: {}", text::ErrnoText(errno)));
  }
  return Ok();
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

// The C-level pieces posix_spawn needs, released on every way out (only
// those whose init succeeded).
struct SpawnSetup {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attr{};
  bool actions_ready = false;
  bool attr_ready = false;

  SpawnSetup() = default;
  ~SpawnSetup() {
    if (actions_ready) posix_spawn_file_actions_destroy(&actions);
    if (attr_ready) posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  Status Init() {
    if (auto st = Checked(posix_spawn_file_actions_init(&actions), "posix_spawn_file_actions_init"); !st) return st;
    actions_ready = true;
    if (auto st = Checked(posix_spawnattr_init(&attr), "posix_spawnattr_init"); !st) return st;
    attr_ready = true;
    return Ok();
  }
};

// The child's attributes: a process group of its own when asked, no blocked
// signals and the default action for every signal, as a shell would start
// it: what we ignore (SIGPIPE, so that a closed pipe is an error we handle)
// would otherwise stay ignored across exec.
Status SetAttributes(posix_spawnattr_t& attr, bool own_group) {
  // A captured child leads a new process group, so that ending it ends
  // everything it started, and a Ctrl+C meant for us is not delivered to it.
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (own_group) flags |= POSIX_SPAWN_SETPGROUP;
  if (auto st = Checked(posix_spawnattr_setflags(&attr, flags), "posix_spawnattr_setflags"); !st) return st;
  if (own_group) {
    if (auto st = Checked(posix_spawnattr_setpgroup(&attr, 0), "posix_spawnattr_setpgroup"); !st) return st;
  }
  sigset_t none;
  sigemptyset(&none);
  if (auto st = Checked(posix_spawnattr_setsigmask(&attr, &none), "posix_spawnattr_setsigmask"); !st) return st;
  sigset_t defaults;
  sigfillset(&defaults);
  // Their action cannot be set; some systems refuse the whole set for them.
  sigdelset(&defaults, SIGKILL);
  sigdelset(&defaults, SIGSTOP);
  return Checked(posix_spawnattr_setsigdefault(&attr, &defaults), "posix_spawnattr_setsigdefault");
}

struct Pipe {
  files::UniqueFd read;
  files::UniqueFd write;
};

Result<Pipe> OpenPipe() {
  std::array<int, 2> fds{-1, -1};
  if (::pipe2(fds.data(), O_CLOEXEC) != 0) return Fail(fmt::format("pipe: {}", text::ErrnoText(errno)));
  return Pipe{files::UniqueFd(fds[0]), files::UniqueFd(fds[1])};
}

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

  const bool own_group = request.stdio == SpawnRequest::Stdio::kCapture;
  SpawnSetup setup;
  if (auto st = setup.Init(); !st) return Fail(st.error());
  if (auto st = SetAttributes(setup.attr, own_group); !st) return Fail(st.error());
  if (!request.dir.empty()) {
    if (auto st = Checked(posix_spawn_file_actions_addchdir_np(&setup.actions, request.dir.c_str()),
                          "posix_spawn_file_actions_addchdir_np");
        !st) {
      return Fail(st.error());
    }
  }

  Pipe out_pipe;
  Pipe err_pipe;
  if (request.stdio == SpawnRequest::Stdio::kCapture) {
    auto out = OpenPipe();
    if (!out) return Fail(out.error());
    out_pipe = std::move(*out);
    auto err = OpenPipe();
    if (!err) return Fail(err.error());
    err_pipe = std::move(*err);
    if (auto st = Checked(posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0),
                          "posix_spawn_file_actions_addopen");
        !st) {
      return Fail(st.error());
    }
    for (const auto& [pipe, target] : {std::pair{&out_pipe, STDOUT_FILENO}, std::pair{&err_pipe, STDERR_FILENO}}) {
      if (auto st = Checked(posix_spawn_file_actions_adddup2(&setup.actions, pipe->write.get(), target),
                            "posix_spawn_file_actions_adddup2");
          !st) {
        return Fail(st.error());
      }
    }
    // Only an optimisation: a system whose pipe size limit is lower (EPERM)
    // or a pipe that cannot shrink (EBUSY) keeps the default size.
    if (::fcntl(out_pipe.read.get(), F_SETPIPE_SZ, kStdoutPipeSize) < 0 && errno != EPERM && errno != EBUSY) {
      return Fail(fmt::format("fcntl: {}", text::ErrnoText(errno)));
    }
  }

  auto argv = CStrings(request.argv);
  std::vector<char*> envp;
  if (request.env) envp = CStrings(*request.env);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, request.path.c_str(), &setup.actions, &setup.attr, argv.data(),
                               request.env ? envp.data() : environ);
  // Our copies of the write ends go now, so the reads see the end when the program's do.
  out_pipe.write.reset();
  err_pipe.write.reset();
  if (rc != 0) return Fail(fmt::format("fork/exec {}: {}", request.path, text::ErrnoText(rc)));
  // From here the program runs: the ChildProcess owns it, and its destructor
  // ends and reaps it should the set-up below fail.
  ChildProcess child(pid, own_group, request.end_at, PidfdOpen(pid), std::move(out_pipe.read),
                     std::move(err_pipe.read));
  child.watch_ = GuardChild(child.target(), request.end_at);
  for (const files::UniqueFd* fd : {&child.out_fd_, &child.err_fd_}) {
    if (!*fd) continue;
    if (auto st = SetNonBlocking(fd->get()); !st) return Fail(st.error());
  }
  return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      own_group_(other.own_group_),
      end_at_(other.end_at_),
      watch_(std::exchange(other.watch_, -1)),
      pidfd_(std::move(other.pidfd_)),
      out_fd_(std::move(other.out_fd_)),
      err_fd_(std::move(other.err_fd_)),
      reaped_(std::exchange(other.reaped_, true)) {}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !reaped_) {
    signal(SIGKILL);
    int status = 0;
    reap(0, status);
  }
  closeFds();
}

void ChildProcess::signal(int sig) const { ::kill(target(), sig); }

bool ChildProcess::reap(int options, int& wait_status) {
  // Looked at first without reaping: the guardian must let go of the
  // group while its number is still ours.
  siginfo_t info{};
  int r = -1;
  do {
    r = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT | options);
  } while (r < 0 && errno == EINTR);
  if (r == 0 && info.si_pid == 0) return false;  // WNOHANG: still running
  ended_by_guardian_ = ForgetChild(std::exchange(watch_, -1));
  pid_t reaped = -1;
  do {
    reaped = ::waitpid(pid_, &wait_status, 0);
  } while (reaped < 0 && errno == EINTR);
  reaped_ = reaped == pid_ || (reaped < 0 && errno == ECHILD);
  return reaped_;
}

void ChildProcess::closeFds() {
  pidfd_.reset();
  out_fd_.reset();
  err_fd_.reset();
}

ChildExit ChildProcess::Wait(const Context& ctx, const Sink& on_stdout, const Sink& on_stderr) {
  ChildExit exit;
  // Left uninitialised: most programs write a few lines.
  std::array<char, kReadChunk> buffer;  // NOLINT(cppcoreguidelines-pro-type-member-init)
  const int done_fd = ctx.done_fd();
  std::optional<Clock::time_point> term_at;      // SIGTERM is due (set when the context ended)
  std::optional<Clock::time_point> kill_at;      // set when SIGTERM went
  bool killed = false;                           // SIGKILL went
  std::optional<Clock::time_point> drain_until;  // set when the program was reaped

  auto reap = [&](int options) {
    int status = 0;
    if (!this->reap(options, status)) return;
    exit.wait_status = status;
    drain_until = Clock::now() + kDrainGrace;
    pidfd_.reset();
    // Signalled at its end time, whether or not our context's end was seen
    // yet: it did not end by itself.
    if (ended_by_guardian_) exit.ended_by_context = true;
  };
  auto end_program = [&] {
    // An attached program got the user's interrupt from the terminal along
    // with us: it is left to end by itself for a while.
    const bool leave_to_program = !own_group_ && WasInterrupted(ctx);
    term_at = Clock::now() + (leave_to_program ? Clock::duration(kAttachedStopGrace) : Clock::duration::zero());
  };
  auto read_into = [&](files::UniqueFd& fd, const Sink& sink) {
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n > 0) {
      if (sink) sink(std::string_view(buffer.data(), static_cast<size_t>(n)));
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      fd.reset();
    }
  };

  // A program that ended before its context did answered in time, even
  // when its caller waited for another program first: its own end counts.
  reap(WNOHANG);
  const bool answered = reaped_;  // then its output is read to the end whatever the context does
  if (!answered && ctx.done()) end_program();
  for (;;) {
    const auto now = Clock::now();
    if (term_at && !kill_at && !reaped_ && now >= *term_at) {
      if (watch_ >= 0 && end_at_ && now >= *end_at_) {
        // The guardian sent SIGTERM at the end time: a second one could
        // read as "stop at once" to the program, and its grace began then.
        kill_at = *end_at_ + kTerminateGrace;
      } else {
        signal(SIGTERM);
        kill_at = now + kTerminateGrace;
      }
      exit.ended_by_context = true;
    }
    if (kill_at && !killed && now >= *kill_at) {
      signal(SIGKILL);
      killed = true;
    }
    // After our SIGTERM a group we lead has settled once nothing of it is
    // left or it has been sent SIGKILL (which nothing survives).
    const bool group_settled = !kill_at || killed || !own_group_ || !GroupAlive(pid_);
    const bool pipes_open = out_fd_.valid() || err_fd_.valid();
    if (reaped_ && group_settled && (!pipes_open || now >= *drain_until)) break;

    std::array<pollfd, 4> fds{};
    nfds_t count = 0;
    auto add = [&](int fd) -> pollfd* {
      if (fd < 0) return nullptr;
      fds[count] = pollfd{fd, POLLIN, 0};
      return &fds[count++];
    };
    pollfd* out_poll = add(out_fd_.get());
    pollfd* err_poll = add(err_fd_.get());
    pollfd* exit_poll = reaped_ ? nullptr : add(pidfd_.get());
    pollfd* done_poll = answered || term_at || (reaped_ && now >= *drain_until) ? nullptr : add(done_fd);

    std::optional<Clock::time_point> wake;
    auto wake_by = [&](Clock::time_point t) { wake = wake ? std::min(*wake, t) : t; };
    if (!reaped_ && !pidfd_) wake_by(now + kGroupCheckInterval);  // no pidfd: check now and then
    if (term_at && !kill_at && !reaped_) wake_by(*term_at);
    if (kill_at && !killed) wake_by(reaped_ ? std::min(*kill_at, now + kGroupCheckInterval) : *kill_at);
    if (reaped_ && pipes_open) wake_by(*drain_until);
    if (!answered && done_fd < 0 && !term_at) wake_by(now + kGroupCheckInterval);

    const int ready = ::poll(fds.data(), count, PollTimeoutMs(wake));
    if (ready < 0 && errno != EINTR) break;
    if (out_poll != nullptr && out_poll->revents != 0) read_into(out_fd_, on_stdout);
    if (err_poll != nullptr && err_poll->revents != 0) read_into(err_fd_, on_stderr);
    if (!reaped_ && (!pidfd_ || (exit_poll != nullptr && exit_poll->revents != 0))) reap(WNOHANG);
    const bool ctx_done =
        (done_poll != nullptr && done_poll->revents != 0) || (!answered && done_fd < 0 && ctx.done());
    if (ctx_done && !term_at) {
      if (!reaped_) {
        end_program();
      } else {
        drain_until = Clock::now();  // ended on its own; stop waiting for stray output
      }
    }
  }
  if (!reaped_) reap(0);
  closeFds();
  return exit;
}

}  // namespace nimbrel::shared::exec
