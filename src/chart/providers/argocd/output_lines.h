#pragma once
// Splitting program output into lines and fields.

#include <string_view>
#include <vector>

#include "shared/text/strings.h"

namespace nimbrel::chart::argocd {

// `text` split at every `separator`; an empty text gives one empty part.
std::vector<std::string_view> SplitOn(std::string_view text, char separator);

using shared::text::NonBlankLines;

}  // namespace nimbrel::chart::argocd
