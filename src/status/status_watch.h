#pragma once
// `nimbrel status --watch`: the view read again every interval until the
// context ends. On a terminal it is redrawn in place, only the lines that
// changed; elsewhere a new block is printed only when something other than
// the passing time changed.

#include "shared/context/context.h"
#include "shared/error/error.h"
#include "status/status_service.h"

namespace nimbrel::status {

struct WatchOptions {
  shared::Duration Interval = std::chrono::seconds(2);
  bool InPlace = false;  // stdout is a terminal that moves its cursor
  size_t Columns = 80;
  size_t Rows = 24;
};

// Ends when `ctx` does: an interruption is the way a watch ends, so that is
// success; the cursor is shown again and the cursor is left below the block.
shared::Status WatchStatus(const shared::Context& ctx, const StatusOptions& options, const WatchOptions& watch);

}  // namespace nimbrel::status
