#pragma once

#include <cstddef>
#include <string_view>

namespace nimbrel::shared::ui {

// Columns the text takes in a terminal: ANSI codes stripped first; grapheme
// clusters counted; a cluster with VS16, ZWJ, a skin-tone modifier or a flag
// pair is 2 wide, otherwise as wide as its widest code point.
size_t DisplayWidth(std::string_view text);

}  // namespace nimbrel::shared::ui
