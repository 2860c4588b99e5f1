#pragma once
// The wizard's text inputs: answers come back without surrounding white
// space, and Ctrl+C ends the whole command at once with status 1 (a
// half-answered configuration is worth nothing, and nothing has been
// written yet): an already reported outcome that callers pass up.

#include <string>

#include "shared/error/error.h"

namespace nimbrel::config {

// A visible input; `default_value` is taken when Enter is pressed first.
shared::Result<std::string> AskText(const std::string& prompt, const std::string& default_value = {});
// A secret typed behind "*": never echoed, and a stored default is never shown.
shared::Result<std::string> AskSecret(const std::string& prompt, const std::string& default_value = {});

}  // namespace nimbrel::config
