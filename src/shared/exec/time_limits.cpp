/*
 * Picks how long one program run may take and words the error for a run that gave no answer in
 * that time. Limits travel in the Context: WithTimeLimits attaches a set to a child context, and
 * TimeLimitOf reads it back through TimeLimitsOf, which falls back to the defaults.
 */
#include "shared/exec/time_limits.h"

#include <algorithm>

#include <fmt/format.h>

#include "shared/text/go_format.h"

namespace nimbrel::shared::exec {
TimeLimits TimeLimitsOf(const Context& ctx) {
  const auto* limits = ValueOf<TimeLimits>(ctx);
  return limits != nullptr ? *limits : TimeLimits{};
}

Context WithTimeLimits(const Context& parent, TimeLimits limits) { return WithValue(parent, limits); }

Duration TimeLimitOf(const Context& ctx, const ExecuteOptions& options) {
  if (options.Attached) return Duration::zero();
  if (options.Timeout > Duration::zero()) return options.Timeout;
  const TimeLimits limits = TimeLimitsOf(ctx);
  // The sum leaves the program time to stop by its own flag first: an OwnTimeout of 120s with the
  // default Backstop of 30s gives 150s.
  if (options.OwnTimeout > Duration::zero()) {
    return limits.TimedStep > Duration::zero() ? limits.TimedStep : options.OwnTimeout + limits.Backstop;
  }
  switch (options.Limit) {
    case TimeLimit::kQuick: return limits.Quick;
    case TimeLimit::kCluster: return limits.Cluster;
    case TimeLimit::kNetwork: return limits.Network;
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
    // Arguments "repo", "add", "x" add "repo add"; "./chart", "add" add only "./chart", since a
    // first argument that is not a plain word ends the name.
    if (IsWord(args[0]) && args.size() > 1 && IsWord(args[1])) asked += ' ' + args[1];
  }
  return Error::Typed(ErrCommandFailed(ErrCommandFailed::Ending::kTimeLimit, -1),
                      fmt::format("{} did not answer within {}", MaskCredentials(asked), text::go_duration(limit)));
}

}  // namespace nimbrel::shared::exec
