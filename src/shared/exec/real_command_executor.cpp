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
  int exit_code;
  std::string text;
};

Ending DescribeEnding(int wait_status) {
  if (WIFEXITED(wait_status)) {
    const int code = WEXITSTATUS(wait_status);
    return {code, fmt::format("exit status {}", code)};
  }
  if (WIFSIGNALED(wait_status)) {
    const int sig = WTERMSIG(wait_status);
    const char* name = ::sigdescr_np(sig);
    std::string text = name != nullptr ? name : fmt::format("signal {}", sig);
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return {-1, fmt::format("signal: {}{}", text, WCOREDUMP(wait_status) ? " (core dumped)" : "")};
  }
  return {-1, "exit status unknown"};
}

void logRun(const ExecuteOptions& options, const std::string& display, std::string outcome, Duration took,
            std::string_view out, std::string_view err) {
  auto log = RunLog::Current();
  if (!log) return;
  std::string withheld;
  if (options.SecretOutput && !out.empty()) {
    withheld = fmt::format("[{} bytes left out: they may hold secrets]", out.size());
    out = withheld;
  }
  log->Add({display, std::move(outcome), took, out, err});
}

}  // namespace

std::shared_ptr<CommandExecutor> NewRealCommandExecutor(bool dry_run, bool verbose) {
  return std::make_shared<RealCommandExecutor>(dry_run, verbose);
}

std::shared_ptr<CommandExecutor> NewSilentCommandExecutor() {
  return std::make_shared<RealCommandExecutor>(false, false, ui::SilentReporter());
}

Execution RealCommandExecutor::ExecuteWithOptions(const Context& ctx, const ExecuteOptions& options) {
  const auto started = Clock::now();
  const std::string display = DisplayCommandLine(options.Command, options.Args);
  Execution run;
  CommandResult& result = run.result;

  if (dry_run_ && !options.ReadOnly) {
    // What a dry run is for: the changes it would make, always shown.
    reporter_->Print(fmt::format("Would run: {}\n", display));
    result.Duration = Clock::now() - started;
    return run;
  }

  // The time-out is a context of its own, released on every way out.
  std::optional<std::pair<Context, CancelFunc>> timed;
  if (options.Timeout > Duration::zero()) timed.emplace(WithTimeout(ctx, options.Timeout));
  const Context& run_ctx = timed ? timed->first : ctx;

  if (verbose_) reporter_->Print(fmt::format("Executing: {}\n", display));

  auto fail = [&](const Error& cause) {
    result.Duration = Clock::now() - started;
    if (verbose_) {
      reporter_->Print(fmt::format("Command failed: {} (exit code: {})\n", display, result.ExitCode));
      // Programs may echo a clone address back in their error output.
      if (!result.Stderr.empty()) reporter_->Print(fmt::format("Stderr: {}\n", text::ForTerminal(MaskCredentials(result.Stderr))));
    }
    run.status = Fail(Error::Wrapping(
        fmt::format("command failed: {} (exit code: {}): {}", display, result.ExitCode,
                    MaskCredentials(cause.message())),
        cause));
    logRun(options, display, cause.message(), result.Duration, result.Stdout, result.Stderr);
    return run;
  };

  result.ExitCode = -1;
  if (auto err = run_ctx.err()) return fail(*err);
  // A name with a slash is a path and runs as it stands; a bare name is
  // searched on PATH.
  SpawnRequest request;
  request.path = options.Command;
  if (options.Command.find('/') == std::string::npos) {
    const auto path = LookPath(options.Command);
    if (!path) {
      return fail(Error(fmt::format("exec: {}: executable file not found in $PATH", text::go_quote(options.Command))));
    }
    request.path = *path;
  }
  request.argv.reserve(options.Args.size() + 1);
  request.argv.push_back(options.Command);
  request.argv.insert(request.argv.end(), options.Args.begin(), options.Args.end());
  request.dir = options.Dir;
  if (!options.Env.empty()) request.env = MergedEnvironment(options.Env);

  auto child = ChildProcess::Start(request);
  if (!child) return fail(child.error());

  HeadTailBuffer errors;
  const ChildExit exit = child->Wait(
      run_ctx, [&](std::string_view data) { result.Stdout.append(data); },
      [&](std::string_view data) { errors.Append(data); });
  result.Duration = Clock::now() - started;

  if (WIFEXITED(exit.wait_status) && WEXITSTATUS(exit.wait_status) == 0) {
    result.ExitCode = 0;
    logRun(options, display, "exit status 0", result.Duration, result.Stdout, errors.Text());
    if (verbose_) {
      reporter_->Print(fmt::format("Command completed successfully: {} (took {})\n", display, text::go_duration(result.Duration)));
    }
    return run;
  }

  const Ending ending = DescribeEnding(exit.wait_status);
  result.ExitCode = ending.exit_code;
  result.Stderr = errors.Text();
  // A run we ended because the context was done keeps the context's error in
  // its chain, so callers can tell a cancellation from a failure.
  if (exit.ended_by_context) {
    if (auto err = run_ctx.err()) return fail(Error::Wrapping(ending.text, *err));
  }
  return fail(Error(ending.text));
}

}  // namespace nimbrel::shared::exec
