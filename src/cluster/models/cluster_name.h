#pragma once
// The rule for cluster names a user types (command argument or wizard).

#include <string_view>

#include "shared/error/error.h"

namespace nimbrel::cluster {

// Trims surrounding white space, then: not empty, at most 63 bytes, ASCII
// letters, digits and hyphens, first and last character a letter or digit.
shared::Status ValidateClusterName(std::string_view name);

}  // namespace nimbrel::cluster
