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

shared::Result<chart::argocd::WaitTimings> WaitTimingsFromEnvironment(const char* value) {
  chart::argocd::WaitTimings timings;
  if (value == nullptr || *value == '\0') return timings;
  const std::string_view text(value);
  const auto read = [](std::string_view field, shared::Duration& into) {
    auto parsed = cli::ParseGoDuration(field);
    if (!parsed || *parsed < shared::Duration::zero()) return false;
    into = *parsed;
    return true;
  };
  const auto comma = text.find(',');
  if (!read(text.substr(0, comma), timings.InitialDelay) ||
      (comma != std::string_view::npos && !read(text.substr(comma + 1), timings.PollInterval))) {
    return shared::Fail(fmt::format("invalid NIMBREL_TEST_WAIT_TIMINGS {}: want <initial delay>[,<poll interval>]",
                                    shared::text::go_quote(text)));
  }
  return timings;
}

}  // namespace nimbrel::cmd
