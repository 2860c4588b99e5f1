#pragma once
// Splitting program output into lines and fields.

#include <string_view>
#include <vector>

namespace nimbrel::chart::argocd {

// `text` split at every `separator`; an empty text gives one empty part.
std::vector<std::string_view> SplitOn(std::string_view text, char separator);

// The lines of the trimmed output that are not blank, each trimmed.
std::vector<std::string_view> NonBlankLines(std::string_view output);

}  // namespace nimbrel::chart::argocd
