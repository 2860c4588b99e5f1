#pragma once
// Small text helpers used everywhere: ASCII white-space trimming and
// lower-casing (names, answers and program output are compared this way).

#include <string>
#include <string_view>
#include <vector>

namespace nimbrel::shared::text {

// Without leading and trailing spaces, tabs, CR and LF (and VT, FF).
std::string_view TrimSpace(std::string_view text);

// The lines of a program's output that are not blank, each trimmed.
std::vector<std::string_view> NonBlankLines(std::string_view output);

// ASCII letters lower-cased; other bytes unchanged.
std::string ToLower(std::string_view text);

// True when `needle` occurs in `haystack`.
inline bool Contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

}  // namespace nimbrel::shared::text
