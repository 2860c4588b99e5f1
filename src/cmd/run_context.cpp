/*
 * Gives commands the settings of the current run and turns three environment values into
 * durations. A command looks its run context up through its user data, and the executors and tool
 * checks are built from what is found there. The three environment readers share one parser that
 * starts from defaults and overwrites only the durations the text names.
 */
#include "cmd/run_context.h"

#include <any>
#include <initializer_list>

#include <fmt/format.h>

#include "cli/go_parse.h"
#include "shared/error/outcome.h"
#include "shared/exec/real_command_executor.h"
#include "shared/text/go_format.h"

namespace nimbrel::cmd {

const RunContext& GetRunContext(const cli::Command& cmd) {
  static const RunContext kDefault;
  // The pointer form of any_cast yields null instead of throwing when no RunContext is stored,
  // which selects the default. Otherwise the returned reference points into the command's user
  // data.
  const auto* run = std::any_cast<RunContext>(&cmd.UserData());
  return run != nullptr ? *run : kDefault;
}

std::shared_ptr<shared::exec::CommandExecutor> NewExecutor(const cli::Command& cmd, bool dry_run, bool verbose) {
  const RunContext& run = GetRunContext(cmd);
  if (run.new_executor) return run.new_executor(dry_run, verbose);
  return shared::exec::NewRealCommandExecutor(dry_run, verbose);
}

chart::prerequisites::ChartToolEnvironment NewToolEnvironment(const cli::Command& cmd) {
  const RunContext& run = GetRunContext(cmd);
  auto env = chart::prerequisites::DefaultChartToolEnvironment(run.ctx);
  // Checks run for real even in a dry run, and quietly.
  if (run.new_executor) env.tools.executor = run.new_executor(/*dry_run=*/false, /*verbose=*/false);
  return env;
}

namespace {

// "<first>[,<second>...]" in Go durations into `into`, in order; each left
// as it was when the value is unset or empty or names fewer. `minimum` is
// the least each may be.
shared::Status ReadSeamDurations(std::string_view variable, const char* value, std::string_view shape,
                                 shared::Duration minimum, std::initializer_list<shared::Duration*> into) {
  if (value == nullptr || *value == '\0') return shared::Ok();
  const std::string_view text(value);
  std::string_view rest = text;
  // With two targets, "100ms,500ms" fills both and ends at the missing comma; "1s" fills the first
  // only; "1s,2s,3s" still has a comma after the second, so the loop runs out and the error below
  // is returned.
  for (auto it = into.begin(); it != into.end(); ++it) {
    const auto comma = rest.find(',');
    auto parsed = cli::ParseGoDuration(rest.substr(0, comma));
    // Targets before a bad part have already been overwritten; the callers pass a local and drop
    // it on error.
    if (!parsed || *parsed < minimum) break;
    **it = *parsed;
    if (comma == std::string_view::npos) return shared::Ok();
    rest.remove_prefix(comma + 1);
  }
  return shared::Fail(fmt::format("invalid {} {}: want {}", variable, shared::text::go_quote(text), shape));
}

}  // namespace

shared::Result<chart::argocd::WaitTimings> WaitTimingsFromEnvironment(const char* value) {
  chart::argocd::WaitTimings timings;
  auto read = ReadSeamDurations("NIMBREL_TEST_WAIT_TIMINGS", value, "<initial delay>[,<poll interval>]",
                                shared::Duration::zero(), {&timings.InitialDelay, &timings.PollInterval});
  if (!read) return shared::Fail(read.error());
  return timings;
}

shared::Result<shared::exec::TimeLimits> TimeLimitsFromEnvironment(const char* value) {
  shared::exec::TimeLimits limits;
  // A limit of zero would be no limit at all.
  auto read = ReadSeamDurations("NIMBREL_TEST_TIME_LIMITS", value,
                                "<quick>[,<cluster>[,<network>[,<timed step>]]] (each above zero)", shared::Duration(1),
                                {&limits.Quick, &limits.Cluster, &limits.Network, &limits.TimedStep});
  if (!read) return shared::Fail(read.error());
  return limits;
}

shared::Result<shared::Duration> StatusIntervalFromEnvironment(const char* value) {
  // Starts from RunContext's own default, so an unset variable leaves the two seconds given there.
  shared::Duration interval = RunContext{}.status_interval;
  auto read = ReadSeamDurations("NIMBREL_TEST_STATUS_INTERVAL", value, "<interval> (above zero)", shared::Duration(1),
                                {&interval});
  if (!read) return shared::Fail(read.error());
  return interval;
}

}  // namespace nimbrel::cmd
