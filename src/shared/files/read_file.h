#pragma once
// Reading a whole file, with the system's reason on failure.

#include <string>

#include "shared/error/error.h"

namespace nimbrel::shared::files {

// The file's bytes; fails with "open <path>: <reason>" or "read <path>: <reason>".
Result<std::string> ReadFile(const std::string& path);

}  // namespace nimbrel::shared::files
