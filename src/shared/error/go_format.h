#pragma once
// Formatting helpers for the message shapes users of Go-built tools know:
// %q quoting and compact durations (1.5s, 2m3.25s, 850.2ms, 1h0m0s).

#include <chrono>
#include <string>
#include <string_view>

namespace nimbrel::shared {

using Duration = std::chrono::nanoseconds;

// A double-quoted, escaped text as Go's %q prints it (strconv.Quote).
std::string go_quote(std::string_view text);

// A duration as Go's time.Duration prints it.
std::string go_duration(Duration d);

}  // namespace nimbrel::shared
