/*
 * Builds quoted texts, quoted bytes and durations in the form Go prints them. Quoting walks the
 * text one code point at a time through DecodeUtf8 and chooses between the original bytes, a short
 * escape and a hexadecimal one. Durations are split with integer arithmetic only, so no digit is
 * lost to rounding. The list form back-quotes a text where it can and otherwise hands it to
 * go_quote. The functions share no state.
 */
#include "shared/text/go_format.h"

#include "shared/text/utf8.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace nimbrel::shared::text {
namespace {

// Code points Go's unicode.IsPrint rejects that can appear in real text:
// controls, separators other than the ASCII space, and invisible format marks.
bool is_printable(char32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return false;
  if (cp == 0xA0 || cp == 0xAD || cp == 0x1680 || cp == 0x180E) return false;
  if (cp >= 0x2000 && cp <= 0x200F) return false;
  if (cp >= 0x2028 && cp <= 0x202F) return false;
  if (cp >= 0x205F && cp <= 0x206F) return false;
  if (cp == 0x3000 || cp == 0xFEFF || cp == 0xFFFE || cp == 0xFFFF) return false;
  if (cp >= 0xE000 && cp <= 0xF8FF) return false;  // private use
  if (cp >= 0xFFF9 && cp <= 0xFFFB) return false;
  // Invisible format marks elsewhere (Arabic and Syriac number signs, the
  // Egyptian and musical format controls, tag characters).
  if ((cp >= 0x0600 && cp <= 0x0605) || cp == 0x061C || cp == 0x06DD || cp == 0x070F) return false;
  if (cp == 0x0890 || cp == 0x0891 || cp == 0x08E2) return false;
  if (cp == 0x110BD || cp == 0x110CD || (cp >= 0x13430 && cp <= 0x1343F)) return false;
  if ((cp >= 0x1BCA0 && cp <= 0x1BCA3) || (cp >= 0x1D173 && cp <= 0x1D17A)) return false;
  // Non-characters, the unassigned planes 4-13, the tag block and the
  // private-use planes 15 and 16.
  if ((cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE) return false;
  if (cp >= 0x40000 && cp <= 0xDFFFF) return false;
  // Code points 0xE0100 to 0xE01EF stay printable; those above them, planes 15 and 16 included,
  // are refused.
  if ((cp >= 0xE0000 && cp <= 0xE00FF) || cp >= 0xE01F0) return false;
  return true;
}

void append_hex(std::string& out, const char* prefix, uint32_t value, int digits) {
  // The longest use, a two-character prefix with eight digits, needs 11 bytes with the terminator.
  // A larger `digits` must still fit here.
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s%0*x", prefix, digits, value);
  out += buf;
}

// Go's fmtFrac/fmtInt pair: `v` in units of 10^-prec, trailing zeros dropped.
std::string with_fraction(uint64_t v, int prec) {
  std::string frac;
  bool print = false;
  // Digits come off the low end and go in at the front. With v = 1050 and prec = 3 the 0 is
  // dropped, then 5 and 0 are kept, which leaves v = 1 and gives "1.05".
  for (int i = 0; i < prec; ++i) {
    const auto digit = static_cast<char>('0' + v % 10);
    // Once a non-zero digit has been seen, later zeros lie between it and the point and must stay.
    print = print || digit != '0';
    if (print) frac.insert(frac.begin(), digit);
    v /= 10;
  }
  std::string out = std::to_string(v);
  if (print) out += "." + frac;
  return out;
}

}  // namespace

std::string go_quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const size_t len = DecodeUtf8(text, i, cp);
    if (len == 0) {
      // Only the one bad byte is escaped and skipped, so decoding starts again at the very next
      // byte and a valid character after it survives.
      append_hex(out, "\\x", static_cast<unsigned char>(text[i]), 2);
      ++i;
      continue;
    }
    switch (cp) {
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      default:
        if (is_printable(cp)) {
          // Copies the original bytes rather than encoding cp again; DecodeUtf8 has already
          // checked them.
          out.append(text.substr(i, len));
        } else if (cp < 0x80) {
          append_hex(out, "\\x", static_cast<uint32_t>(cp), 2);
        } else if (cp < 0x10000) {
          append_hex(out, "\\u", static_cast<uint32_t>(cp), 4);
        } else {
          append_hex(out, "\\U", static_cast<uint32_t>(cp), 8);
        }
    }
    i += len;
  }
  out += '"';
  return out;
}

std::string go_duration(Duration d) {
  const int64_t ns = d.count();
  // Without this, zero would reach the nanosecond branch and print as "0ns".
  if (ns == 0) return "0s";
  const bool negative = ns < 0;
  // Magnitude as unsigned so INT64_MIN does not overflow.
  const uint64_t u = negative ? uint64_t{0} - static_cast<uint64_t>(ns) : static_cast<uint64_t>(ns);
  std::string out;
  if (u < 1'000'000'000ULL) {
    if (u < 1'000ULL) {
      out = std::to_string(u) + "ns";
    } else if (u < 1'000'000ULL) {
      // The unit is the largest that keeps the whole part above zero: 1500 ns has three decimal
      // places in microseconds and prints as 1.5.
      out = with_fraction(u, 3) + "\xC2\xB5s";  // µs
    } else {
      out = with_fraction(u, 6) + "ms";
    }
  } else {
    const uint64_t total_seconds = u / 1'000'000'000ULL;
    const uint64_t sub = u % 1'000'000'000ULL;
    // The seconds within the minute are turned back into nanoseconds, so that one call prints both
    // whole and fractional part. For 3723.25 s this gives 3.25, and the steps below put "2m" and
    // then "1h" in front.
    out = with_fraction(static_cast<uint64_t>(total_seconds % 60) * 1'000'000'000ULL + sub, 9) + "s";
    const uint64_t minutes = total_seconds / 60;
    if (minutes > 0) {
      // Minutes are printed even when they are 0 below an hour, so 3600 s reads "1h0m0s".
      out = std::to_string(minutes % 60) + "m" + out;
      const uint64_t hours = minutes / 60;
      if (hours > 0) out = std::to_string(hours) + "h" + out;
    }
  }
  return negative ? "-" + out : out;
}

std::string GoQuoteRune(unsigned char byte) {
  // The byte's value is taken as the code point itself, not as a piece of a UTF-8 sequence.
  const auto r = static_cast<char32_t>(byte);
  switch (r) {
    case '\a': return "'\\a'";
    case '\b': return "'\\b'";
    case '\f': return "'\\f'";
    case '\n': return "'\\n'";
    case '\r': return "'\\r'";
    case '\t': return "'\\t'";
    case '\v': return "'\\v'";
    case '\\': return "'\\\\'";
    case '\'': return "'\\''";
    default: break;
  }
  char buf[16];
  if (r < 0x20 || r == 0x7F) {
    std::snprintf(buf, sizeof buf, "'\\x%02x'", byte);
  } else if (r < 0x7F) {
    std::snprintf(buf, sizeof buf, "'%c'", byte);
  } else if (r <= 0xA0 || r == 0xAD) {
    // Covers 0x80 to 0xA0 and the soft hyphen 0xAD, which do not print; bytes below 0x80 were
    // dealt with above.
    std::snprintf(buf, sizeof buf, "'\\u%04x'", byte);
  } else {
    // Latin-1 letter: the code point U+00xx written as UTF-8.
    std::snprintf(buf, sizeof buf, "'%c%c'", static_cast<char>(0xC0 | (byte >> 6)),
                  static_cast<char>(0x80 | (byte & 0x3F)));
  }
  return buf;
}

std::string GoBackquoteList(const std::vector<std::string>& texts) {
  const auto can_backquote = [](std::string_view s) {
    for (size_t i = 0; i < s.size();) {
      const auto c = static_cast<unsigned char>(s[i]);
      if (c >= 0x80) {
        char32_t cp = 0;
        const size_t len = DecodeUtf8(s, i, cp);
        // A byte order mark is valid UTF-8 but invisible, so a text holding one goes to go_quote,
        // which escapes it.
        if (len == 0 || s.substr(i, 3) == "\xEF\xBB\xBF") return false;
        i += len;
        continue;
      }
      // A back-quoted text has no escapes, so a back-quote or a control character other than tab,
      // line breaks included, rules it out.
      if ((c < ' ' && c != '\t') || c == '`' || c == 0x7F) return false;
      ++i;
    }
    return true;
  };
  std::string out = "[";
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ' ';
    out += can_backquote(texts[i]) ? "`" + texts[i] + "`" : go_quote(texts[i]);
  }
  return out + "]";
}

}  // namespace nimbrel::shared::text
