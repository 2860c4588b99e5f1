#pragma once
// When a failed chart installation is tried again: three attempts, 10 s then
// 20 s apart (with jitter), for failures that say they are recoverable or
// read like a passing condition of the cluster or of Helm.

#include "shared/report/retry.h"

namespace nimbrel::chart {

shared::report::ExponentialBackoffPolicy InstallationRetryPolicy();

}  // namespace nimbrel::chart
