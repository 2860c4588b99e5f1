#pragma once
// Reading a whole file that may come from anywhere: only a regular file,
// never blocking on a FIFO or a device, never more than a bound.

#include <cstddef>
#include <string>

#include "shared/error/error.h"

namespace nimbrel::shared::files {

// Far more than any configuration or values file this program reads.
inline constexpr std::size_t kMaxFileBytes = std::size_t{16} << 20;

// The file's bytes. Fails with "open <path>: <reason>", "read <path>: <reason>",
// "read <path>: is a directory",
// "read <path>: not a regular file" or "read <path>: larger than 16 MiB".
Result<std::string> ReadFile(const std::string& path, std::size_t max_bytes = kMaxFileBytes);

}  // namespace nimbrel::shared::files
