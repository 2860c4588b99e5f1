/*
 * Splits the work in two: a policy decides whether and when to try again, and an executor runs the
 * loop. The executor holds its policy as shared and const, and its callback and sleeper can be
 * replaced through setters.
 */
#pragma once
// Retrying an operation under an exponential back-off policy.

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "shared/context/context.h"
#include "shared/error/error.h"

namespace nimbrel::shared::report {

class RetryPolicy {
 public:
  virtual ~RetryPolicy() = default;
  // Execute passes the number of the try that just failed, counted from 0.
  [[nodiscard]] virtual bool ShouldRetry(const Error& err, int attempt) const = 0;
  // Execute passes the number of the coming retry, counted from 1, so the first wait is
  // GetDelay(1).
  [[nodiscard]] virtual Duration GetDelay(int attempt) const = 0;
  [[nodiscard]] virtual int GetMaxAttempts() const = 0;
};

class ExponentialBackoffPolicy : public RetryPolicy {
 public:
  // Counts the first try as well: 3 allows two retries.
  int MaxAttempts = 0;
  Duration BaseDelay{0};
  // Limits the delay before jitter is added; left at 0, it brings the delay for attempt 1 and
  // later down to 0.
  Duration MaxDelay{0};
  double Multiplier = 2.0;
  bool Jitter = true;
  std::set<std::string> RetryableErrs;  // substrings, case-sensitive
  // Uniform in [0, 1); replaceable so jitter is testable.
  std::function<double()> random;

  [[nodiscard]] bool ShouldRetry(const Error& err, int attempt) const override;
  [[nodiscard]] Duration GetDelay(int attempt) const override;
  [[nodiscard]] int GetMaxAttempts() const override { return MaxAttempts; }
};

ExponentialBackoffPolicy NewExponentialBackoffPolicy(int max_attempts, Duration base_delay);

class RetryExecutor {
 public:
  using Operation = std::function<Status()>;
  using OnRetry = std::function<void(const Error&, int attempt, Duration delay)>;
  // Waits for `delay` unless `ctx` ends first; returns false when it did.
  using Sleeper = std::function<bool(const Context&, Duration)>;

  explicit RetryExecutor(std::shared_ptr<const RetryPolicy> policy);
  Status Execute(const Context& ctx, const Operation& operation) const;

  void SetOnRetry(OnRetry on_retry) { on_retry_ = std::move(on_retry); }
  void SetSleeper(Sleeper sleeper) { sleeper_ = std::move(sleeper); }

 private:
  std::shared_ptr<const RetryPolicy> policy_;
  OnRetry on_retry_;
  Sleeper sleeper_;
};

RetryExecutor NewRetryExecutor(std::shared_ptr<const RetryPolicy> policy);

}  // namespace nimbrel::shared::report
