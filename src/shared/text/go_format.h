#pragma once
// Formatting helpers for the message shapes users of Go-built tools know:
// %q quoting and compact durations (1.5s, 2m3.25s, 850.2ms, 1h0m0s).

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel::shared {
using Duration = std::chrono::nanoseconds;
}  // namespace nimbrel::shared

namespace nimbrel::shared::text {

// A double-quoted, escaped text as Go's %q prints it (strconv.Quote).
std::string go_quote(std::string_view text);

// A duration as Go's time.Duration prints it.
std::string go_duration(Duration d);

// A byte as Go's %q prints a rune: 'x', '\n', '\x00', 'Ã'.
std::string GoQuoteRune(unsigned char byte);

// A list of texts as Go's %#q prints it: [`a` `b`], falling back to "..."
// for texts that cannot be back-quoted.
std::string GoBackquoteList(const std::vector<std::string>& texts);

}  // namespace nimbrel::shared::text
