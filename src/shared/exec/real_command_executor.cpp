#include "shared/exec/real_command_executor.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <optional>

#include <fmt/format.h>

#include "shared/exec/child_process.h"
#include "shared/exec/head_tail_buffer.h"
#include "shared/exec/program_lookup.h"
#include "shared/exec/run_log.h"
#include "shared/exec/time_limits.h"
#include "shared/text/sanitize.h"

namespace nimbrel::shared::exec {
namespace {

// Our environment with `extra` added; an inherited variable of the same name
// is left out so that the given value is the only one the program sees.
std::vector<std::string> MergedEnvironment(const std::map<std::string, std::string>& extra) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string name(text.substr(0, text.find('=')));
    if (!extra.contains(name)) env.emplace_back(text);
  }
  for (const auto& [name, value] : extra) env.push_back(fmt::format("{}={}", name, value));
  return env;
}

// How the program ended, in the words Go's os/exec uses ("exit status 3",
// "signal: killed"). The exit code is -1 when a signal ended the program.
struct Ending {
  ErrCommandFailed kind;
  std::string text;
};

Ending DescribeEnding(int wait_status) {
  using How = ErrCommandFailed::Ending;
  if (WIFEXITED(wait_status)) {
    const int code = WEXITSTATUS(wait_status);
    return {{How::kExitStatus, code}, fmt::format("exit status {}", code)};
  }
  if (WIFSIGNALED(wait_status)) {
    const int sig = WTERMSIG(wait_status);
    const char* name = ::sigdescr_np(sig);
    std::string text = name != nullptr ? name : fmt::format("signal {}", sig);
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return {{How::kSignal, -1, sig}, fmt::format("signal: {}{}", text, WCOREDUMP(wait_status) ? " (core dumped)" : "")};
  }
  return {{How::kSignal, -1}, "exit status unknown"};
}

// "64 MiB" for whole mebibytes, else "1000 bytes".
std::string Bytes(size_t size) {
  constexpr size_t kMiB = size_t{1} << 20;
  return size % kMiB == 0 ? fmt::format("{} MiB", size / kMiB) : fmt::format("{} bytes", size);
}

}  // namespace

std::shared_ptr<CommandExecutor> NewRealCommandExecutor(bool dry_run, bool verbose) {
  return std::make_shared<RealCommandExecutor>(dry_run, verbose);
}

std::shared_ptr<CommandExecutor> NewSilentCommandExecutor() {
  return std::make_shared<RealCommandExecutor>(false, false, ui::SilentReporter());
}

// One run from its start to its result: Start() spawns the program, Finish()
// waits for it and reports it (traces, run log, the result and its error).
class RealCommandExecutor::Run final : public StartedCommand {
 public:
  Run(const Context& ctx, const ExecuteOptions& options, bool verbose, std::shared_ptr<ui::Reporter> reporter)
      : started_(Clock::now()),
        display_(DisplayCommandLine(options.Command, options.Args)),
        secret_output_(options.SecretOutput),
        output_limit_(options.OutputLimit),
        keep_output_head_(options.KeepOutputHead),
        attached_(options.Attached),
        verbose_(verbose),
        reporter_(std::move(reporter)),
        caller_ctx_(ctx),
        ctx_(ctx) {
    run_.result.ExitCode = -1;  // until the program's own status is known
    // The time limit is a context of its own, released with the run.
    if (const Duration limit = TimeLimitOf(ctx, options); limit > Duration::zero()) {
      auto [timed, cancel] = WithTimeout(ctx, limit);
      ctx_ = std::move(timed);
      cancel_ = std::move(cancel);
      no_answer_ = NoAnswer(options, limit);
    } else if (options.OutputLimit > 0) {
      auto [limited, cancel] = WithCancel(ctx);
      ctx_ = std::move(limited);
      cancel_ = std::move(cancel);
    }
  }

  // A program that cannot be started is reported by Finish.
  void Spawn(const ExecuteOptions& options) {
    if (verbose_) reporter_->Print(fmt::format("Executing: {}\n", display_));
    if (auto err = ctx_.err()) return notStarted(*err);
    // A name with a slash is a path and runs as it stands; a bare name is
    // searched on PATH.
    SpawnRequest request;
    request.path = options.Command;
    if (options.Command.find('/') == std::string::npos) {
      const auto path = LookPath(options.Command);
      if (!path) {
        return notStarted(
            Error(fmt::format("exec: {}: executable file not found in $PATH", text::go_quote(options.Command))));
      }
      request.path = *path;
    }
    request.argv.reserve(options.Args.size() + 1);
    request.argv.push_back(options.Command);
    request.argv.insert(request.argv.end(), options.Args.begin(), options.Args.end());
    request.dir = options.Dir;
    if (attached_) request.stdio = SpawnRequest::Stdio::kTerminal;
    if (!options.Env.empty()) request.env = MergedEnvironment(options.Env);
    // Ended on time even while the caller is busy finishing another run.
    request.end_at = ctx_.deadline();
    auto child = ChildProcess::Start(request);
    if (!child) return notStarted(child.error());
    child_.emplace(std::move(*child));
    // The log file is made now, while the program runs, rather than when
    // its record is written.
    if (auto log = RunLog::Current()) log->Open();
  }

  Execution Finish() override {
    if (not_started_) return failed({ErrCommandFailed::Ending::kNotStarted, -1}, *not_started_);
    CommandResult& result = run_.result;
    HeadTailBuffer errors;
    bool over_limit = false;
    const ChildExit exit = child_->Wait(
        ctx_,
        [&](std::string_view data) {
          if (over_limit) return;
          if (output_limit_ > 0 && data.size() > output_limit_ - result.Stdout.size()) {
            // Nothing past the limit is kept; the program is ended like a
            // cancelled one.
            if (keep_output_head_) result.Stdout.Append(data.substr(0, output_limit_ - result.Stdout.size()));
            over_limit = true;
            cancel_();
            return;
          }
          result.Stdout.Append(data);
        },
        [&](std::string_view data) { errors.Append(data); });
    child_.reset();
    result.Duration = Clock::now() - started_;
    // The caller's own cancellation is reported as such, not as the limit.
    if (over_limit && !caller_ctx_.done()) {
      if (!keep_output_head_) result.Stdout.clear();
      result.Stderr = errors.Text();
      return failed({ErrCommandFailed::Ending::kOutputLimit, -1},
                    Error(fmt::format("output larger than {}", Bytes(output_limit_))));
    }

    // A run we ended, or one that ended while the run as a whole was being
    // stopped, is never a success: a program that traps SIGTERM and exits
    // 0 has not done its work. An attached program that ends by itself on
    // the user's Ctrl+C answers for itself (skaffold dev ends a session so).
    const bool run_stopped = WasInterrupted(caller_ctx_);
    const bool stopped = exit.ended_by_context || (!attached_ && run_stopped);
    if (!stopped && WIFEXITED(exit.wait_status) && WEXITSTATUS(exit.wait_status) == 0) {
      result.ExitCode = 0;
      log("exit status 0", errors.Text());
      if (verbose_) {
        reporter_->Print(fmt::format("Command completed successfully: {} (took {})\n", display_,
                                     text::go_duration(result.Duration)));
      }
      return std::move(run_);
    }

    const Ending ending = DescribeEnding(exit.wait_status);
    result.ExitCode = ending.kind.ExitCode;
    result.Stderr = errors.Text();
    // A run the context ended keeps the context's error in its chain, so
    // callers can tell a cancellation from a failure.
    if (exit.ended_by_context || run_stopped) {
      // Our own limit passed, not the caller's: the program did not answer.
      if (no_answer_ && !caller_ctx_.done()) {
        return reportFailure(*no_answer_, fmt::format("{}: {}", no_answer_->message(), ending.text));
      }
      if (ctx_.done()) return failed(ending.kind, Error::Wrapping(ending.text, EndOf(ctx_)));
    }
    return failed(ending.kind, Error(ending.text));
  }

 private:
  void notStarted(Error cause) { not_started_ = std::move(cause); }

  Execution failed(ErrCommandFailed kind, const Error& cause) {
    return reportFailure(CommandFailure(display_, kind, cause), cause.message());
  }

  // `outcome` is what the run log says of how the run ended.
  Execution reportFailure(Error error, std::string outcome) {
    CommandResult& result = run_.result;
    result.Duration = Clock::now() - started_;
    if (verbose_) {
      reporter_->Print(fmt::format("Command failed: {} (exit code: {})\n", display_, result.ExitCode));
      // Programs may echo a clone address back in their error output.
      if (!result.Stderr.empty()) {
        reporter_->Print(fmt::format("Stderr: {}\n", text::ForTerminal(MaskCredentials(result.Stderr))));
      }
    }
    run_.status = Fail(std::move(error));
    log(std::move(outcome), result.Stderr);
    return std::move(run_);
  }

  void log(std::string outcome, std::string_view err) const {
    auto log = RunLog::Current();
    if (!log) return;
    std::string_view out = run_.result.Stdout;
    std::string withheld;
    if (secret_output_ && !out.empty()) {
      withheld = fmt::format("[{} bytes left out: they may hold secrets]", out.size());
      out = withheld;
    }
    log->Add({display_, std::move(outcome), run_.result.Duration, out, err});
  }

  Clock::time_point started_;
  std::string display_;
  bool secret_output_;
  size_t output_limit_;
  bool keep_output_head_;
  bool attached_;
  bool verbose_;
  std::shared_ptr<ui::Reporter> reporter_;
  Context caller_ctx_;
  Context ctx_;  // the caller's, or a child that the time limit or the output limit ends
  CancelFunc cancel_;
  std::optional<Error> no_answer_;  // the error should the time limit pass
  std::optional<ChildProcess> child_;
  std::optional<Error> not_started_;
  Execution run_;
};

std::unique_ptr<StartedCommand> RealCommandExecutor::Start(const Context& ctx, const ExecuteOptions& options) {
  if (dry_run_ && !options.ReadOnly && !options.Attached) {
    // What a dry run is for: the changes it would make, always shown.
    const auto started = Clock::now();
    reporter_->Print(fmt::format("Would run: {}\n", DisplayCommandLine(options.Command, options.Args)));
    Execution skipped;
    skipped.result.Duration = Clock::now() - started;
    return FinishedCommand(std::move(skipped));
  }
  auto run = std::make_unique<Run>(ctx, options, verbose_, reporter_);
  run->Spawn(options);
  return run;
}

Execution RealCommandExecutor::ExecuteWithOptions(const Context& ctx, const ExecuteOptions& options) {
  return Start(ctx, options)->Finish();
}

}  // namespace nimbrel::shared::exec
