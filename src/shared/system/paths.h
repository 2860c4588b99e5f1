#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shared/error/error.h"

namespace nimbrel::shared::system {

// $TMPDIR when set and not empty, else /tmp.
std::string TempDir();
// $HOME, or the home directory /etc/passwd gives the current user when HOME
// is unset, else "/".
std::string HomeDir();
// The home directory of `uid` in the text of an /etc/passwd file, if listed.
// Read directly rather than through NSS, so the release binary can be linked
// statically (as Go's own user lookup does without cgo).
std::optional<std::string> PasswdHomeDir(std::string_view passwd, unsigned uid);
// Creates `path` and every missing parent with `mode`; an existing directory
// is fine. Errors read like "mkdir /a/b: permission denied".
Status MkdirAll(const std::string& path, unsigned mode);

}  // namespace nimbrel::shared::system
