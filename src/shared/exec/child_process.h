#pragma once
// A started program and the wait for its end: output read as it arrives,
// the program ended when the context ends. A program whose output is
// captured leads a process group of its own, ended as a whole; one attached
// to the terminal shares ours.

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/context/context.h"
#include "shared/error/error.h"
#include "shared/files/unique_fd.h"

namespace nimbrel::shared::exec {

struct SpawnRequest {
  std::string path;                              // the program file to run
  std::vector<std::string> argv;                 // argv[0] first
  std::optional<std::vector<std::string>> env;   // "NAME=value" entries; nothing = inherit ours
  std::string dir;                               // working directory; empty = ours
  // Capture: stdin from /dev/null, stdout and stderr through pipes, in a
  // process group of its own (a Ctrl+C meant for us is not delivered to it).
  // Terminal: our stdin/stdout/stderr and our process group, as the shell
  // would start it: the terminal's signals reach it and us alike.
  enum class Stdio { kCapture, kTerminal } stdio = Stdio::kCapture;
  // When the program is ended (SIGTERM, SIGKILL a grace later) even while
  // nobody waits for it: its time limit. Nothing = only when Wait's context
  // ends.
  std::optional<Clock::time_point> end_at;
};

struct ChildExit {
  int wait_status = 0;             // as waitpid reports it
  bool ended_by_context = false;   // we signalled the group because the context was done
};

class ChildProcess {
 public:
  // How long a group asked to end with SIGTERM may take before SIGKILL.
  static constexpr std::chrono::milliseconds kTerminateGrace{2000};
  // How long output is still read after the program ended, for pipes that a
  // left-behind background process keeps open.
  static constexpr std::chrono::milliseconds kDrainGrace{500};
  // How long a program attached to the terminal may take to end on its own
  // when the context is cancelled before it gets SIGTERM: the user's
  // interrupt reached it through the terminal, and it may be cleaning up
  // (Skaffold removes what it deployed). A second signal would cut that short.
  static constexpr std::chrono::seconds kAttachedStopGrace{15};

  // Starts the program. Errors read like the ones Go's os/exec gives
  // ("fork/exec /bin/x: permission denied", "chdir /nope: no such file or directory").
  static Result<ChildProcess> Start(const SpawnRequest& request);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // A child never waited for is killed with its group and reaped.
  ~ChildProcess();

  [[nodiscard]] pid_t pid() const { return pid_; }

  // Blocks until the program has ended and been reaped, passing output to the
  // sinks as it arrives. When `ctx` ends first, the program (with its whole
  // process group when it leads one) gets SIGTERM, then SIGKILL after
  // kTerminateGrace if anything of it is left; an attached program whose
  // context was cancelled first has kAttachedStopGrace to end by itself.
  using Sink = std::function<void(std::string_view)>;
  ChildExit Wait(const Context& ctx, const Sink& on_stdout = {}, const Sink& on_stderr = {});

 private:
  ChildProcess(pid_t pid, bool own_group, std::optional<Clock::time_point> end_at, files::UniqueFd pidfd,
               files::UniqueFd out_fd, files::UniqueFd err_fd)
      : pid_(pid),
        own_group_(own_group),
        end_at_(end_at),
        pidfd_(std::move(pidfd)),
        out_fd_(std::move(out_fd)),
        err_fd_(std::move(err_fd)) {}
  void closeFds();
  // To the program's process group when it leads one, else to it alone.
  void signal(int sig) const;
  // Who gets our signals: -pgid or the pid.
  [[nodiscard]] pid_t target() const { return own_group_ ? -pid_ : pid_; }
  // Waits (or, with WNOHANG, looks) for the program's end and reaps it;
  // false while it still runs.
  bool reap(int options, int& wait_status);

  pid_t pid_ = -1;
  bool own_group_ = true;
  std::optional<Clock::time_point> end_at_;
  int watch_ = -1;  // the guardian's watch over it (child_guardian.h); -1 = none
  bool ended_by_guardian_ = false;  // the guardian signalled it before it was reaped
  files::UniqueFd pidfd_;   // -1 where the kernel has no pidfd_open
  files::UniqueFd out_fd_;  // -1 once the program's stdout ended (or not captured)
  files::UniqueFd err_fd_;
  bool reaped_ = false;
};


}  // namespace nimbrel::shared::exec
