#pragma once

#include <optional>

#include "shared/context/context.h"
#include "shared/error/error.h"

namespace nimbrel::chart {

// When the user cancelled `ctx` (not when its deadline passed): an
// interruption whose text is the context's "context canceled", with the
// context's sentinel as its cause, so both shared::IsInterrupted and
// shared::is(err, shared::ContextCanceled()) hold.
std::optional<shared::Error> CancellationOf(const shared::Context& ctx);

}  // namespace nimbrel::chart
