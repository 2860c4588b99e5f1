/*
 * Builds the backoff settings that the installation workflow wraps so that an interruption is
 * never retried.
 */
#include "chart/services/installation_retry_policy.h"

#include <chrono>

namespace nimbrel::chart {

shared::report::ExponentialBackoffPolicy InstallationRetryPolicy() {
  shared::report::ExponentialBackoffPolicy policy =
      shared::report::NewExponentialBackoffPolicy(3, std::chrono::seconds(10));
  // Caps a single wait; the two waits of three attempts stay well below it.
  policy.MaxDelay = std::chrono::minutes(5);
  policy.RetryableErrs = {"helm not ready", "tiller not ready", "resource conflict", "temporary failure",
                          "rate limited"};
  return policy;
}

}  // namespace nimbrel::chart
