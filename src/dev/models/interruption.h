#pragma once
// A context cancelled (not merely past its deadline) means the user
// interrupted: the process-wide watcher cancels the root context on a signal.

#include "shared/context/context.h"

namespace nimbrel::dev {

inline bool WasInterrupted(const shared::Context& ctx) {
  const auto err = ctx.err();
  return err && shared::is(*err, shared::ContextCanceled());
}

}  // namespace nimbrel::dev
