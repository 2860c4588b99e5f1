#pragma once
// Replacing a file in one step: readers see the old content or the new one,
// never half a file, and a file holding secrets is never readable by others,
// not even for a moment.

#include <string>
#include <string_view>

#include <sys/types.h>

#include "shared/error/error.h"
#include "shared/files/write_all.h"

namespace nimbrel::shared::files {

// Whether the content must reach the disk before the file is renamed into
// place. A flush can take tens of milliseconds on a busy disk; a scratch
// file that is removed at the end of the run and means nothing after a crash
// does not need it.
enum class Flush { kDurable, kScratch };

// Writes `content` to a new file beside `path` with permission bits `mode`,
// flushes it (unless it is scratch) and renames it over `path`. On failure
// `path` is left as it was and no temporary file stays behind.
Status WriteFileAtomically(const std::string& path, std::string_view content, mode_t mode,
                           Flush flush = Flush::kDurable);

// Renames `from` to `to` unless `to` exists: a file made for the user
// appears whole, and never in place of one they have. "rename <to>: file
// exists" when it does.
Status RenameWithoutReplacing(const std::string& from, const std::string& to);

// The file a write to `path` is meant for: `path` itself unless it is a
// symbolic link, else the end of its chain of links (which need not exist
// yet), so that a replacement keeps the user's link and changes what it
// points at. Fails on a loop or an unreadable link. Only for files the user
// owns and chose to link; a file we make for ourselves is never written
// through a link someone else may have put in its place.
Result<std::string> FollowLinks(const std::string& path);

// "<op> <path>: <reason>" for a failed system call.
Error ErrnoError(const std::string& op, const std::string& path, int err);

}  // namespace nimbrel::shared::files
