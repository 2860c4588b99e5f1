#pragma once
// Creation times as k3d reports them (RFC 3339, any offset): the instant and
// the UTC offset it was written with, so a table can show the time of day the
// way the source wrote it. Microsecond resolution keeps year 1 (the "zero"
// time other tools print for "unknown") representable, which nanoseconds in
// 64 bits cannot.

#include <chrono>
#include <string>
#include <string_view>

#include "shared/error/error.h"

namespace nimbrel::cluster {

struct Timestamp {
  using Instant = std::chrono::sys_time<std::chrono::microseconds>;

  constexpr Timestamp() = default;
  // Implicit: an instant on its own is a time in UTC.
  constexpr Timestamp(Instant utc, std::chrono::minutes offset = std::chrono::minutes{0})
      : Utc(utc), Offset(offset) {}

  // The wall-clock time in the timestamp's own offset.
  constexpr std::chrono::local_time<std::chrono::microseconds> Local() const {
    return std::chrono::local_time<std::chrono::microseconds>{Utc.time_since_epoch() + Offset};
  }

  // Same instant written with the same offset.
  friend constexpr bool operator==(const Timestamp&, const Timestamp&) = default;

  Instant Utc{};
  std::chrono::minutes Offset{0};  // east of UTC
};

// 0001-01-01T00:00:00Z: "no creation time known".
inline constexpr Timestamp ZeroTimestamp() {
  using namespace std::chrono;
  return Timestamp{sys_days{year{1} / January / 1}};
}
// Whatever offset it carries: the instant decides.
inline constexpr bool IsZero(Timestamp t) { return t.Utc == ZeroTimestamp().Utc; }
// Earlier instant, offsets aside.
inline constexpr bool Before(Timestamp a, Timestamp b) { return a.Utc < b.Utc; }

// "2024-05-01T10:00:00Z", "2024-05-01T12:00:00.123456789+02:00", ... A 'T' or
// 't' separates date and time, 'Z' or 'z' means UTC; digits beyond
// microseconds are truncated. Anything else is an error.
shared::Result<Timestamp> ParseRFC3339(std::string_view text);

// "2024-05-01T10:00:00Z", "2024-05-01T12:00:00+02:00" (the carried offset;
// fraction only when not whole seconds).
std::string FormatRFC3339(Timestamp t);

}  // namespace nimbrel::cluster
