#pragma once
// Text from other programs (names, statuses, error output) is data: before
// it reaches the terminal, control characters are replaced or removed, so a
// listing cannot retitle the terminal, move the cursor, clear the screen or
// forge a line of its own. One loop serves every variant below.

#include <string>
#include <string_view>

namespace nimbrel::shared::text {

// Every control character (C0 but "\n" and "\t", DEL, C1, and bytes that
// are not UTF-8) becomes U+FFFD. Line breaks stay. Registered secrets are
// masked (see secrets.h).
std::string ForTerminal(std::string_view text);

// As ForTerminal, and line breaks and tabs go too: one table cell, one line.
std::string ForCell(std::string_view text);

// What happens to tabs in StripControl.
enum class Tabs { kDrop, kKeep, kSpace };
struct StripOptions {
  bool keep_newlines = false;
  Tabs tabs = Tabs::kDrop;
};

// Control characters (C0, DEL, C1) removed rather than replaced; bytes that
// are not UTF-8 still become U+FFFD.
std::string StripControl(std::string_view text, StripOptions options = {});

}  // namespace nimbrel::shared::text
