#pragma once
// A started program in its own process group, and the wait for its end:
// output read as it arrives, the whole group ended when the context ends.
// Shared by the executor (captured output) and RunAttached (the terminal).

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
  // Capture: stdin from /dev/null, stdout and stderr through pipes.
  // Terminal: our stdin/stdout/stderr; with `foreground_tty` >= 0 the child's
  // group becomes that terminal's foreground group before the program starts.
  enum class Stdio { kCapture, kTerminal } stdio = Stdio::kCapture;
  int foreground_tty = -1;
};

struct ChildExit {
  int wait_status = 0;             // as waitpid reports it
  bool ended_by_context = false;   // we ended the group because the context was done
};

class ChildProcess {
 public:
  // How long a group asked to end with SIGTERM may take before SIGKILL.
  static constexpr std::chrono::milliseconds kTerminateGrace{2000};
  // How long output is still read after the program ended, for pipes that a
  // left-behind background process keeps open.
  static constexpr std::chrono::milliseconds kDrainGrace{500};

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
  // sinks as it arrives. When `ctx` ends first, the whole process group gets
  // SIGTERM, then SIGKILL after kTerminateGrace if anything of it is left.
  using Sink = std::function<void(std::string_view)>;
  ChildExit Wait(const Context& ctx, const Sink& on_stdout = {}, const Sink& on_stderr = {});

 private:
  ChildProcess(pid_t pid, files::UniqueFd pidfd, files::UniqueFd out_fd, files::UniqueFd err_fd)
      : pid_(pid), pidfd_(std::move(pidfd)), out_fd_(std::move(out_fd)), err_fd_(std::move(err_fd)) {}
  void CloseFds();

  pid_t pid_ = -1;
  files::UniqueFd pidfd_;   // -1 where the kernel has no pidfd_open
  files::UniqueFd out_fd_;  // -1 once the program's stdout ended (or not captured)
  files::UniqueFd err_fd_;
  bool reaped_ = false;
};


}  // namespace nimbrel::shared::exec
