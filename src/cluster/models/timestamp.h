#pragma once
// Creation times as k3d reports them (RFC 3339, any offset), held in UTC.
// Microsecond resolution keeps year 1 (the "zero" time other tools print
// for "unknown") representable, which nanoseconds in 64 bits cannot.

#include <chrono>
#include <string>
#include <string_view>

#include "shared/error/error.h"

namespace nimbrel::cluster {

using Timestamp = std::chrono::sys_time<std::chrono::microseconds>;

// 0001-01-01T00:00:00Z: "no creation time known".
inline constexpr Timestamp ZeroTimestamp() {
  using namespace std::chrono;
  return Timestamp{sys_days{year{1} / January / 1}};
}
inline constexpr bool IsZero(Timestamp t) { return t == ZeroTimestamp(); }

// "2024-05-01T10:00:00Z", "2024-05-01T12:00:00.123456789+02:00", ... A 'T' or
// 't' separates date and time, 'Z' or 'z' means UTC; digits beyond
// microseconds are truncated. Anything else is an error.
shared::Result<Timestamp> ParseRFC3339(std::string_view text);

// "2024-05-01T10:00:00Z" (fraction only when not whole seconds).
std::string FormatRFC3339(Timestamp t);

}  // namespace nimbrel::cluster
