/*
 * Converts between RFC 3339 text and a Timestamp, which keeps the UTC moment in microseconds
 * beside the offset it was written with. Parsing moves a single position through the text, and the
 * helpers advance it only when they succeed. Formatting starts from the local time and writes the
 * offset after it.
 */
#include "cluster/models/timestamp.h"

#include <fmt/format.h>

namespace nimbrel::cluster {
namespace {

using namespace std::chrono;

// Reads exactly `width` decimal digits at `pos`, advancing it.
bool Digits(std::string_view text, std::size_t& pos, std::size_t width, int& value) {
  // pos never passes the end of the text, so this unsigned subtraction cannot wrap.
  if (text.size() - pos < width) return false;
  value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  pos += width;
  return true;
}

bool Expect(std::string_view text, std::size_t& pos, char a, char b = '\0') {
  if (pos >= text.size()) return false;
  if (text[pos] != a && (b == '\0' || text[pos] != b)) return false;
  ++pos;
  return true;
}

}  // namespace

shared::Result<Timestamp> ParseRFC3339(std::string_view text) {
  const auto bad = [&] {
    return shared::Fail(fmt::format("parsing time \"{}\": not an RFC 3339 timestamp", text));
  };
  std::size_t pos = 0;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (!Digits(text, pos, 4, y) || !Expect(text, pos, '-') || !Digits(text, pos, 2, mo) || !Expect(text, pos, '-') ||
      !Digits(text, pos, 2, d) || !Expect(text, pos, 'T', 't') || !Digits(text, pos, 2, h) ||
      !Expect(text, pos, ':') || !Digits(text, pos, 2, mi) || !Expect(text, pos, ':') || !Digits(text, pos, 2, s)) {
    return bad();
  }
  const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  // Digits alone do not make a date: ok() refuses 2023-02-29 or month 0. A leap second written as
  // 60 is refused as well.
  if (!date.ok() || h > 23 || mi > 59 || s > 59) return bad();

  microseconds fraction{0};
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    const std::size_t first = pos;
    long long micros = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // Digits after the sixth are read but dropped, so ".123456789" gives 123456 microseconds and
      // micros cannot overflow.
      if (pos - first < 6) micros = micros * 10 + (text[pos] - '0');
      ++pos;
    }
    if (pos == first) return bad();
    // Scales a short fraction up to microseconds: ".5" leaves micros at 5, and five more rounds
    // make it 500000.
    for (std::size_t n = pos - first; n < 6; ++n) micros *= 10;
    fraction = microseconds{micros};
  }

  minutes offset{0};
  if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
    ++pos;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    const bool negative = text[pos] == '-';
    ++pos;
    int oh = 0, om = 0;
    if (!Digits(text, pos, 2, oh) || !Expect(text, pos, ':') || !Digits(text, pos, 2, om) || oh > 23 || om > 59) {
      return bad();
    }
    offset = hours{oh} + minutes{om};
    if (negative) offset = -offset;
  } else {
    return bad();
  }
  // Text left over after the offset makes the whole timestamp invalid.
  if (pos != text.size()) return bad();

  // The fields are local time, so the offset is subtracted to reach UTC: 12:00+02:00 is stored as
  // 10:00 with an offset of 120 minutes.
  const auto local = sys_days{date} + hours{h} + minutes{mi} + seconds{s} + fraction;
  return Timestamp{local - offset, offset};
}

std::string FormatRFC3339(Timestamp t) {
  const auto local = t.Local();
  // floor, unlike a truncating cast, picks the earlier day for times before 1970, which keeps the
  // time of day from going negative.
  const auto day_point = floor<days>(local);
  const year_month_day date{day_point};
  const hh_mm_ss<microseconds> time{local - day_point};
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                                time.hours().count(), time.minutes().count(), time.seconds().count());
  if (time.subseconds().count() != 0) out += fmt::format(".{:06}", time.subseconds().count());
  if (t.Offset == minutes{0}) return out + "Z";
  // hh_mm_ss splits off the sign, so -90 minutes gives 1 and 30 and prints as "-01:30".
  const hh_mm_ss<minutes> offset{t.Offset};
  return out + fmt::format("{}{:02}:{:02}", offset.is_negative() ? '-' : '+', offset.hours().count(),
                           offset.minutes().count());
}

}  // namespace nimbrel::cluster
