#pragma once
// Where a bundle goes on disk: readable by its owner only (it describes the
// user's environment), never in place of an existing file, never seen half
// written, and nothing left when the run is interrupted.

#include <ctime>
#include <string>
#include <string_view>

#include "shared/context/context.h"
#include "shared/error/error.h"

namespace nimbrel::bundle {

// "nimbrel-support-<YYYYMMDD>-<HHMMSS>.tar.gz" for the local time `now`.
std::string DefaultBundleName(std::time_t now);

// Writes `archive` to a scratch file beside `path` and renames it into
// place unless `path` exists by then ("rename <path>: file exists"). When
// `ctx` has ended before the rename, the scratch file goes and the run's
// ending is returned.
shared::Status WriteBundleFile(const shared::Context& ctx, const std::string& path, std::string_view archive);

}  // namespace nimbrel::bundle
