/*
 * Runs an operation again after a failure until it succeeds, the policy refuses, the attempts run
 * out or the context ends. Execute asks the policy first whether to retry and then how long to
 * wait, and hands that delay to the callback before sleeping.
 */
#include "shared/report/retry.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <random>

#include "shared/report/recoverable_error.h"

namespace nimbrel::shared::report {
namespace {

// One engine serves the whole process; the lock is needed because each draw changes its state.
double processRandom() {
  static std::mt19937_64 engine{std::random_device{}()};
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}

bool sleepUnlessDone(const Context& ctx, Duration delay) { return ctx.WaitFor(delay); }

}  // namespace

bool ExponentialBackoffPolicy::ShouldRetry(const Error& err, int attempt) const {
  if (attempt >= MaxAttempts) return false;
  // Only the error's own kind speaks for itself; a wrapping error is judged by its text.
  if (const auto* recoverable = kind_of<RecoverableError>(err)) return recoverable->IsRecoverable();
  return std::any_of(RetryableErrs.begin(), RetryableErrs.end(), [&](const std::string& pattern) {
    return err.message().find(pattern) != std::string::npos;
  });
}

Duration ExponentialBackoffPolicy::GetDelay(int attempt) const {
  if (attempt < 1) return BaseDelay;
  // A base of 1 s and a multiplier of 2 give 1 s, 2 s and 4 s for attempts 1, 2 and 3. The cap is
  // applied while the value is still a double, as a large power may not fit in int64_t.
  const double computed = static_cast<double>(BaseDelay.count()) * std::pow(Multiplier, attempt - 1);
  const double capped = std::min(computed, static_cast<double>(MaxDelay.count()));
  auto delay = static_cast<int64_t>(capped);
  if (Jitter) {
    const double r = random ? random() : processRandom();
    // Turns r into a share between -10 and +10 percent of the capped delay: r = 0.75 adds 5
    // percent, r = 0.5 adds nothing.
    delay += static_cast<int64_t>((2.0 * r - 1.0) * 0.1 * static_cast<double>(delay));
  }
  return Duration(delay);
}

ExponentialBackoffPolicy NewExponentialBackoffPolicy(int max_attempts, Duration base_delay) {
  ExponentialBackoffPolicy policy;
  policy.MaxAttempts = max_attempts;
  policy.BaseDelay = base_delay;
  policy.MaxDelay = std::chrono::minutes(5);
  policy.Multiplier = 2.0;
  policy.Jitter = true;
  policy.RetryableErrs = {"network timeout",    "connection refused", "temporary failure",
                          "resource not ready", "cluster not ready",  "service unavailable"};
  return policy;
}

RetryExecutor::RetryExecutor(std::shared_ptr<const RetryPolicy> policy)
    : policy_(std::move(policy)), sleeper_(sleepUnlessDone) {}

RetryExecutor NewRetryExecutor(std::shared_ptr<const RetryPolicy> policy) { return RetryExecutor(std::move(policy)); }

Status RetryExecutor::Execute(const Context& ctx, const Operation& operation) const {
  std::optional<Error> last_error;
  int attempt = 0;
  while (attempt < policy_->GetMaxAttempts()) {
    if (auto err = ctx.err()) return Fail(*err);
    Status status = operation();
    if (status) return Ok();
    last_error = status.error();
    // The second test skips the callback and the wait after the final try, so 3 attempts mean at
    // most 2 waits.
    if (!policy_->ShouldRetry(*last_error, attempt) || attempt + 1 == policy_->GetMaxAttempts()) break;
    ++attempt;
    const Duration delay = policy_->GetDelay(attempt);
    if (on_retry_) on_retry_(*last_error, attempt, delay);
    if (!sleeper_(ctx, delay)) {
      if (auto err = ctx.err()) return Fail(*err);
    }
  }
  if (last_error) return Fail(*last_error);
  return Ok();
}

}  // namespace nimbrel::shared::report
