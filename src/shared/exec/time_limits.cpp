#include "shared/exec/time_limits.h"

#include <algorithm>
#include <mutex>

#include <fmt/format.h>

#include "shared/text/go_format.h"

namespace nimbrel::shared::exec {
namespace {

std::mutex g_time_limits_mu;
TimeLimits g_time_limits;

}  // namespace

TimeLimits TimeLimits::Current() {
  std::lock_guard lock(g_time_limits_mu);
  return g_time_limits;
}

TimeLimits::Installed::Installed(TimeLimits limits) {
  std::lock_guard lock(g_time_limits_mu);
  previous_ = g_time_limits;
  g_time_limits = limits;
}

TimeLimits::Installed::~Installed() {
  std::lock_guard lock(g_time_limits_mu);
  g_time_limits = previous_;
}

Duration TimeLimitOf(const ExecuteOptions& options) {
  if (options.Attached) return Duration::zero();
  if (options.Timeout > Duration::zero()) return options.Timeout;
  if (options.OwnTimeout > Duration::zero()) {
    const TimeLimits limits = TimeLimits::Current();
    return limits.TimedStep > Duration::zero() ? limits.TimedStep : options.OwnTimeout + limits.Backstop;
  }
  switch (options.Limit) {
    case TimeLimit::kQuick: return TimeLimits::Current().Quick;
    case TimeLimit::kCluster: return TimeLimits::Current().Cluster;
    case TimeLimit::kNetwork: return TimeLimits::Current().Network;
    case TimeLimit::kLongStep: break;
  }
  return Duration::zero();
}

namespace {

// A subcommand's name: "cluster", "repo", "add"; not a path, an address or
// a value.
bool IsWord(std::string_view arg) {
  return !arg.empty() && std::all_of(arg.begin(), arg.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  }) && arg.front() != '-';
}

}  // namespace

Error NoAnswer(const ExecuteOptions& options, Duration limit) {
  std::string asked = options.Command;
  const auto& args = options.Args;
  if (!args.empty() && !args[0].empty() && args[0].front() != '-') {
    asked += ' ' + args[0];
    if (IsWord(args[0]) && args.size() > 1 && IsWord(args[1])) asked += ' ' + args[1];
  }
  return Error::Typed(ErrCommandFailed(ErrCommandFailed::Ending::kTimeLimit, -1),
                      fmt::format("{} did not answer within {}", MaskCredentials(asked), text::go_duration(limit)));
}

}  // namespace nimbrel::shared::exec
