#pragma once
// Scratch files that may hold secrets or settings meant for one program run:
// a fresh name nobody else holds, readable by this user only.

#include <filesystem>
#include <string_view>

#include "shared/error/error.h"
#include "shared/files/remove_on_exit.h"

namespace nimbrel::shared::files {

// The file could be created but not filled (a failed write or close).
struct ErrFileNotWritten final : ErrorKind {
  [[nodiscard]] std::string_view TypeName() const override { return "*fs.PathError"; }
};

// Creates "<dir>/<prefix><our pid>-<random digits><suffix>" (leftovers.h) with mode 0600, only where
// no file of that name existed, and writes `content` to it; the returned owner
// removes it. "open <path>: <reason>" when it cannot be created; when it
// cannot be filled, "write|close <path>: <reason>" typed ErrFileNotWritten,
// with the file removed again.
Result<RemoveOnExit> CreatePrivateFile(const std::filesystem::path& dir, std::string_view prefix,
                                       std::string_view suffix, std::string_view content);

}  // namespace nimbrel::shared::files
