#pragma once

#include <string>

#include "shared/error/error.h"

namespace nimbrel::shared::system {

// $TMPDIR when set and not empty, else /tmp.
std::string TempDir();
// $HOME, or the password database's home directory when HOME is unset.
std::string HomeDir();
// Creates `path` and every missing parent with `mode`; an existing directory
// is fine. Errors read like "mkdir /a/b: permission denied".
Status MkdirAll(const std::string& path, unsigned mode);

}  // namespace nimbrel::shared::system
