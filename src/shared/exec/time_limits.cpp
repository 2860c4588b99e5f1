#include "shared/exec/time_limits.h"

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
  switch (options.Limit) {
    case TimeLimit::kQuick: return TimeLimits::Current().Quick;
    case TimeLimit::kCluster: return TimeLimits::Current().Cluster;
    case TimeLimit::kLongStep: break;
  }
  return Duration::zero();
}

Error NoAnswer(const ExecuteOptions& options, Duration limit) {
  std::string asked = options.Command;
  if (!options.Args.empty() && !options.Args.front().empty() && options.Args.front().front() != '-') {
    asked += ' ' + options.Args.front();
  }
  return Error::Typed(ErrCommandFailed(ErrCommandFailed::Ending::kTimeLimit, -1),
                      fmt::format("{} did not answer within {}", MaskCredentials(asked), text::go_duration(limit)));
}

}  // namespace nimbrel::shared::exec
