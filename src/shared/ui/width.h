#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace nimbrel::shared::ui {

// Columns the text takes in a terminal: ANSI codes stripped first; grapheme
// clusters counted; a cluster with VS16, ZWJ, a skin-tone modifier or a flag
// pair is 2 wide, otherwise as wide as its widest code point.
size_t DisplayWidth(std::string_view text);

// `text` (without ANSI codes) when it fits in `columns`; else its longest
// prefix of whole grapheme clusters that fits in `columns` - 1, followed by
// "…" to show it was cut. Stops reading at the cut, so a huge text costs
// no more than what is shown.
std::string CutToWidth(std::string_view text, size_t columns);
// Columns of the terminal standard output is on; 80 when it is none or does
// not say.
size_t TerminalColumns();
// Where lines from other programs are cut: the terminal's columns, or where
// standard output is no terminal (a pipe, a file) 200, wide enough for an
// error's whole text and still bounded.
size_t OutputColumns();
// Rows likewise; 24 when it does not say.
size_t TerminalRows();

}  // namespace nimbrel::shared::ui
