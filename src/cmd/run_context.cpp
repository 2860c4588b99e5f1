#include "cmd/run_context.h"

#include <any>

#include <fmt/format.h>

#include "cli/go_parse.h"
#include "shared/error/outcome.h"
#include "shared/exec/real_command_executor.h"
#include "shared/text/go_format.h"

namespace nimbrel::cmd {

const RunContext& GetRunContext(const cli::Command& cmd) {
  static const RunContext kDefault;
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

// "<first>[,<second>]" in Go durations into `first` and, when given,
// `second`; each left as it was when the value is unset or empty. `minimum`
// is the least each may be.
shared::Status ReadSeamDurations(std::string_view variable, const char* value, std::string_view shape,
                                 shared::Duration minimum, shared::Duration& first, shared::Duration& second) {
  if (value == nullptr || *value == '\0') return shared::Ok();
  const std::string_view text(value);
  const auto read = [minimum](std::string_view field, shared::Duration& into) {
    auto parsed = cli::ParseGoDuration(field);
    if (!parsed || *parsed < minimum) return false;
    into = *parsed;
    return true;
  };
  const auto comma = text.find(',');
  if (!read(text.substr(0, comma), first) ||
      (comma != std::string_view::npos && !read(text.substr(comma + 1), second))) {
    return shared::Fail(fmt::format("invalid {} {}: want {}", variable, shared::text::go_quote(text), shape));
  }
  return shared::Ok();
}

}  // namespace

shared::Result<chart::argocd::WaitTimings> WaitTimingsFromEnvironment(const char* value) {
  chart::argocd::WaitTimings timings;
  auto read = ReadSeamDurations("NIMBREL_TEST_WAIT_TIMINGS", value, "<initial delay>[,<poll interval>]",
                                shared::Duration::zero(), timings.InitialDelay, timings.PollInterval);
  if (!read) return shared::Fail(read.error());
  return timings;
}

shared::Result<shared::exec::TimeLimits> TimeLimitsFromEnvironment(const char* value) {
  shared::exec::TimeLimits limits;
  // A limit of zero would be no limit at all.
  auto read = ReadSeamDurations("NIMBREL_TEST_TIME_LIMITS", value, "<quick>[,<cluster>] (each above zero)",
                                shared::Duration(1), limits.Quick, limits.Cluster);
  if (!read) return shared::Fail(read.error());
  return limits;
}

}  // namespace nimbrel::cmd
