#pragma once
// The one way this program runs another: an argument vector, captured output,
// cancellation through the context, optional time-out, dry-run and tracing.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shared/context/context.h"
#include "shared/error/ending.h"
#include "shared/error/error.h"
#include "shared/exec/captured_output.h"
#include "shared/text/go_format.h"

namespace nimbrel::shared::exec {

// What kind of run a program's is, for how long it may go without finishing
// before it is taken as not answering (the durations: time_limits.h).
enum class TimeLimit {
  kQuick,     // probes, listings, local settings: 30 s
  kCluster,   // a question or a change sent to the Kubernetes API server: 60 s
  kNetwork,   // a download from a repository (helm repo add/update, git clone): 5 min
  kLongStep,  // bounded by its own time-out flag or by its caller's deadline: no limit here
};

struct ExecuteOptions {
  std::string Command;                     // program name (looked up on PATH) or path
  std::vector<std::string> Args;           // passed as separate arguments, never through a shell
  std::string Dir;                         // working directory; empty = ours
  std::map<std::string, std::string> Env;  // added to (and replacing in) our environment
  Duration Timeout{0};                     // > 0: a limit of the caller's own, instead of Limit's
  TimeLimit Limit = TimeLimit::kQuick;
  // > 0: the program is given this time-out of its own (`--timeout`); ours
  // ends it a little after that, should it not keep to it.
  Duration OwnTimeout{0};
  // A query that changes nothing (a listing, a context lookup): it runs for
  // real in dry-run mode too, because its answer decides what would be done.
  bool ReadOnly = false;
  // Its standard output may carry secrets (a Helm release's values with their
  // tokens): the run log records only how much it printed.
  bool SecretOutput = false;
  // The most standard output the caller will hold, in bytes; 0 = no limit.
  // A program that prints more is ended and its run fails (Ending::kOutputLimit).
  size_t OutputLimit = 0;
  // With OutputLimit: what the program printed up to the limit is kept for
  // a caller that takes a cut output over none (a support bundle's entry);
  // the run still fails with Ending::kOutputLimit.
  bool KeepOutputHead = false;
  // The program talks to the user itself (skaffold dev, a sudo password
  // prompt): it gets our standard input, output and error and shares our
  // process group, as if started from the shell, so the terminal's Ctrl+C
  // reaches it and us alike. Nothing is captured. It runs in dry-run mode
  // too: the user is at its controls.
  bool Attached = false;
};

// The kind of every failed run's error. Its text may hold the program's
// name, its arguments and whatever it printed, so callers decide by this
// kind and its fields, never by words in the text.
struct ErrCommandFailed final : ErrorKind, EndsRun {
  // kTimeLimit: the program did not finish within its time limit and was ended.
  enum class Ending { kNotStarted, kExitStatus, kSignal, kOutputLimit, kTimeLimit };
  ErrCommandFailed(Ending how, int exit_code, int signal = 0) : How(how), ExitCode(exit_code), Signal(signal) {}
  Ending How;
  int ExitCode;  // the program's status with kExitStatus, else -1
  int Signal;    // the signal that ended it with kSignal (0 when unknown), else 0
  [[nodiscard]] std::string_view TypeName() const override { return "*exec.CommandFailed"; }
  // A run past its time limit ends as that; any other failed run leaves the
  // decision to its cause (a context that ended it, or a plain failure).
  [[nodiscard]] std::optional<shared::Ending> RunEnding() const override {
    if (How == Ending::kTimeLimit) return shared::Ending::kTimeLimit;
    return std::nullopt;
  }
};

// "command failed: <display> (exit code: <code>): <cause>", typed, with
// `cause` (how it ended: "exit status 3", "signal: killed", a start failure)
// kept reachable.
Error CommandFailure(std::string_view display, ErrCommandFailed kind, const Error& cause);

struct CommandResult {
  int ExitCode = 0;       // -1 when the program did not start or no status is known
  CapturedOutput Stdout;  // complete
  std::string Stderr;     // only when the program ran and failed; first and last 32 KiB
  std::chrono::nanoseconds Duration{0};

  // Stdout, or Stdout + "\n" + Stderr when Stderr is not empty.
  [[nodiscard]] std::string Output() const;
};

// A result is returned in every case; `status` holds the error, if any.
struct Execution {
  CommandResult result;
  Status status;

  [[nodiscard]] bool ok() const { return status.has_value(); }
};

// A program that was started and may still run. Finish, called once, waits
// for its end and gives what ExecuteWithOptions would have; dropping it
// unfinished ends the program's process group.
class StartedCommand {
 public:
  virtual ~StartedCommand() = default;
  virtual Execution Finish() = 0;
};

// The options of a query that changes nothing (see ExecuteOptions::ReadOnly).
inline ExecuteOptions QueryOptions(std::string name, std::vector<std::string> args,
                                   TimeLimit limit = TimeLimit::kQuick) {
  ExecuteOptions options{std::move(name), std::move(args), {}, {}, Duration{0}, limit};
  options.ReadOnly = true;
  return options;
}

class CommandExecutor {
 public:
  virtual ~CommandExecutor() = default;
  virtual Execution ExecuteWithOptions(const Context& ctx, const ExecuteOptions& options) = 0;
  // Returns once the program runs, so that one thread can run several side
  // by side. An executor that cannot do that runs it to its end here.
  virtual std::unique_ptr<StartedCommand> Start(const Context& ctx, const ExecuteOptions& options);
  Execution Execute(const Context& ctx, std::string name, std::vector<std::string> args = {},
                    TimeLimit limit = TimeLimit::kQuick) {
    return ExecuteWithOptions(ctx, ExecuteOptions{std::move(name), std::move(args), {}, {}, Duration{0}, limit});
  }
  // A read-only query (see ExecuteOptions::ReadOnly).
  Execution Query(const Context& ctx, std::string name, std::vector<std::string> args = {},
                  TimeLimit limit = TimeLimit::kQuick) {
    return ExecuteWithOptions(ctx, QueryOptions(std::move(name), std::move(args), limit));
  }
};

// The display form of a command line: name and arguments joined with single
// spaces, credentials in web addresses masked. Used in traces and errors only.
// A run that is over already: Finish hands over its execution.
std::unique_ptr<StartedCommand> FinishedCommand(Execution execution);

std::string DisplayCommandLine(const std::string& command, const std::vector<std::string>& args);

// Masks every registered secret (shared/text/secrets.h) and the user
// information ("user:token@" or "token@") of every web address in `text`
// ("https://***@host/..."); other text is returned unchanged.
std::string MaskCredentials(const std::string& text);

}  // namespace nimbrel::shared::exec
