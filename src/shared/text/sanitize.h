#pragma once
// Text from other programs (names, statuses, error output) is data: before
// it reaches the terminal, control characters are replaced, so a listing
// cannot retitle the terminal, move the cursor, clear the screen or forge
// a line of its own.

#include <string>
#include <string_view>

namespace nimbrel::shared::text {

// Every control character (C0 but "\n" and "\t", DEL, C1, and bytes that
// are not UTF-8) becomes U+FFFD. Line breaks stay.
std::string ForTerminal(std::string_view text);

// As ForTerminal, and line breaks and tabs go too: one table cell, one line.
std::string ForCell(std::string_view text);

}  // namespace nimbrel::shared::text
