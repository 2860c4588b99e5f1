#pragma once
// A context cancelled (not merely past its deadline) means the user
// interrupted: the process-wide watcher cancels the root context on a signal.

#include "shared/context/context.h"
#include "shared/error/outcome.h"

namespace nimbrel::dev {

using shared::WasInterrupted;

// An interruption, a declined question or a failure already shown: passed
// up as it is, never wrapped into a new failure text.
inline bool IsOutcome(const shared::Error& err) {
  return shared::IsInterrupted(err) || shared::IsDeclined(err) || shared::ReportedExitCode(err) >= 0;
}

}  // namespace nimbrel::dev
