/*
 * Turns flag texts into booleans, integers, durations and lists, and writes lists back as CSV. The
 * parsers work on string views that shrink from the front as input is consumed, and they keep the
 * untouched original for the error text. Numbers are built as unsigned magnitudes with overflow
 * checks and get their sign last, so the most negative 64-bit value can be reached. Failures come
 * back as error results that quote the offending text or, for CSV, give the line and column.
 */
#include "cli/go_parse.h"

#include "shared/text/utf8.h"

#include <cstdio>
#include <limits>

namespace nimbrel::cli {
namespace {

using shared::Error;
using shared::Fail;
using shared::text::go_quote;

// Sets the bit that separates lower from upper case in ASCII. Other characters may change too, but
// only letters land in 'a' to 'z', so range tests on the result are sound.
unsigned char lower(char c) { return static_cast<unsigned char>(c | ('x' - 'X')); }

Error num_error(std::string_view func, std::string_view text, std::string_view what) {
  return Error("strconv." + std::string(func) + ": parsing " + go_quote(text) + ": " + std::string(what));
}

// Underscores may only separate digits (or follow a base prefix).
bool underscore_ok(std::string_view s) {
  // `saw` holds the kind of the last character: '^' for the start, '0' for a digit or base prefix,
  // '_' for an underscore, '!' for anything else. An underscore needs '0' before it and a digit
  // after it, so "1_000" and "0x_1" pass while "_1", "1__0" and "1_" fail.
  char saw = '^';
  size_t i = 0;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0' && (lower(s[1]) == 'b' || lower(s[1]) == 'o' || lower(s[1]) == 'x')) {
    i = 2;
    saw = '0';
    hex = lower(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    const bool digit = (s[i] >= '0' && s[i] <= '9') || (hex && lower(s[i]) >= 'a' && lower(s[i]) <= 'f');
    if (digit) {
      saw = '0';
      continue;
    }
    if (s[i] == '_') {
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

// Keeps bad syntax apart from overflow, because the caller words the two errors differently.
enum class UintStatus { kOk, kSyntax, kRange };

// strconv.ParseUint(s, 0, 64) without the error text.
UintStatus parse_uint_base0(std::string_view s, uint64_t& out) {
  if (s.empty()) return UintStatus::kSyntax;
  const std::string_view s0 = s;
  unsigned base = 10;
  if (s[0] == '0') {
    // A prefix counts only with at least one character after it. A bare "0x" falls to the octal
    // case, where 'x' is no valid digit.
    if (s.size() >= 3 && lower(s[1]) == 'b') {
      base = 2, s.remove_prefix(2);
    } else if (s.size() >= 3 && lower(s[1]) == 'o') {
      base = 8, s.remove_prefix(2);
    } else if (s.size() >= 3 && lower(s[1]) == 'x') {
      base = 16, s.remove_prefix(2);
    } else {
      // A leading zero means octal: "010" is 8 and "08" is a syntax error. For a lone "0" nothing
      // is left to read and the result stays 0.
      base = 8, s.remove_prefix(1);
    }
  }
  // The smallest n for which n * base no longer fits in 64 bits; testing against it keeps the
  // multiplication below from wrapping.
  const uint64_t cutoff = std::numeric_limits<uint64_t>::max() / base + 1;
  bool underscores = false;
  uint64_t n = 0;
  for (const char c : s) {
    unsigned d = 0;
    if (c == '_') {
      underscores = true;
      // Underscores are skipped here and their placement is judged once at the end, on the text
      // with its prefix.
      continue;
    }
    if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (lower(c) >= 'a' && lower(c) <= 'z') {
      // Letters count from 10 in any base; the test against `base` then rejects those too large
      // for it.
      d = static_cast<unsigned>(lower(c) - 'a') + 10;
    } else {
      return UintStatus::kSyntax;
    }
    if (d >= base) return UintStatus::kSyntax;
    if (n >= cutoff) return UintStatus::kRange;
    n *= base;
    const uint64_t n1 = n + d;
    // The multiplication fitted but adding the digit may still wrap. 18446744073709551616 reaches
    // 18446744073709551610, and adding 6 gives 0.
    if (n1 < n) return UintStatus::kRange;
    n = n1;
  }
  if (underscores && !underscore_ok(s0)) return UintStatus::kSyntax;
  out = n;
  return UintStatus::kOk;
}

// time's own quoting: bytes outside printable ASCII as \xNN.
std::string time_quote(std::string_view s) {
  std::string out = "\"";
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80 || c < ' ') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      if (c == '"' || c == '\\') out += '\\';
      out += ch;
    }
  }
  return out + "\"";
}

// The magnitude of the smallest int64_t, one more than the largest positive value. Both signs
// share this limit while parsing, and the positive case is narrowed at the end.
constexpr uint64_t kMaxDuration = uint64_t{1} << 63;

// Moves leading digits from `s` into `x`. Having no digits is not a failure: `s` just keeps its
// length, which the caller checks. On overflow it returns false and leaves `s` unmoved.
bool leading_int(std::string_view& s, uint64_t& x) {
  size_t i = 0;
  x = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    if (x > kMaxDuration / 10) return false;
    x = x * 10 + static_cast<uint64_t>(s[i] - '0');
    if (x > kMaxDuration) return false;
  }
  s.remove_prefix(i);
  return true;
}

// Reads the digits after the point so that the fraction equals x / scale: "25" gives x = 25 and
// scale = 100.
void leading_fraction(std::string_view& s, uint64_t& x, double& scale) {
  size_t i = 0;
  x = 0;
  scale = 1;
  bool overflow = false;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    // Digits beyond the precision of `x` are still consumed but change neither `x` nor `scale`, so
    // the two keep matching.
    if (overflow) continue;
    if (x > (kMaxDuration - 1) / 10) {
      overflow = true;
      continue;
    }
    const uint64_t y = x * 10 + static_cast<uint64_t>(s[i] - '0');
    if (y > kMaxDuration) {
      overflow = true;
      continue;
    }
    x = y;
    scale *= 10;
  }
  s.remove_prefix(i);
}

// Nanoseconds in one unit, or 0 for an unknown one. Microseconds have three spellings because
// U+00B5 and U+03BC look alike.
uint64_t unit_ns(std::string_view u) {
  if (u == "ns") return 1;
  if (u == "us" || u == "\xC2\xB5s" || u == "\xCE\xBCs") return 1'000;
  if (u == "ms") return 1'000'000;
  if (u == "s") return 1'000'000'000;
  if (u == "m") return 60'000'000'000;
  if (u == "h") return 3'600'000'000'000;
  return 0;
}

// Looks only at the first character of `s`, as UTF-8 bytes.
bool is_unicode_space(std::string_view s) {
  if (s.empty()) return false;
  const auto c = static_cast<unsigned char>(s[0]);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return true;
  // U+0085, U+00A0 and the common wide spaces.
  if (s.substr(0, 2) == "\xC2\x85" || s.substr(0, 2) == "\xC2\xA0") return true;
  if (s.substr(0, 3) == "\xE3\x80\x80" || s.substr(0, 3) == "\xE1\x9A\x80") return true;
  // U+2000 to U+200A, U+2028, U+2029 and U+202F share the lead bytes E2 80, so the third byte
  // decides.
  if (s.size() >= 3 && c == 0xE2 && static_cast<unsigned char>(s[1]) == 0x80) {
    const auto c2 = static_cast<unsigned char>(s[2]);
    return c2 <= 0x8A || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF;
  }
  return s.substr(0, 3) == "\xE2\x81\x9F";
}

}  // namespace

shared::Result<bool> ParseGoBool(std::string_view text) {
  if (text == "1" || text == "t" || text == "T" || text == "TRUE" || text == "true" || text == "True") return true;
  if (text == "0" || text == "f" || text == "F" || text == "FALSE" || text == "false" || text == "False") return false;
  return Fail(num_error("ParseBool", text, "invalid syntax"));
}

shared::Result<int64_t> ParseGoInt(std::string_view text, int64_t min, int64_t max) {
  if (text.empty()) return Fail(num_error("ParseInt", text, "invalid syntax"));
  std::string_view s = text;
  bool negative = false;
  if (s[0] == '+') {
    s.remove_prefix(1);
  } else if (s[0] == '-') {
    negative = true;
    s.remove_prefix(1);
  }
  uint64_t magnitude = 0;
  const UintStatus status = parse_uint_base0(s, magnitude);
  if (status == UintStatus::kSyntax) return Fail(num_error("ParseInt", text, "invalid syntax"));
  const uint64_t cutoff = uint64_t{1} << 63;
  // The negative side reaches one further: -9223372036854775808 is accepted, its positive
  // counterpart is not.
  if (status == UintStatus::kRange || (!negative && magnitude >= cutoff) || (negative && magnitude > cutoff)) {
    return Fail(num_error("ParseInt", text, "value out of range"));
  }
  // Negating in unsigned arithmetic avoids signed overflow for a magnitude of 2^63.
  const int64_t value = negative ? static_cast<int64_t>(uint64_t{0} - magnitude) : static_cast<int64_t>(magnitude);
  if (value < min || value > max) return Fail(num_error("ParseInt", text, "value out of range"));
  return value;
}

shared::Result<shared::Duration> ParseGoDuration(std::string_view text) {
  const auto invalid = [&] { return Fail(Error("time: invalid duration " + time_quote(text))); };
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // Zero is the one value that needs no unit, with or without a sign.
  if (s == "0") return shared::Duration{0};
  if (s.empty()) return invalid();
  uint64_t total = 0;
  // Each pass takes one number and its unit, so "1h30m" takes two. In "1.5h" whole is 1, frac is 5
  // and scale is 10, giving 3.6e12 + 1.8e12 ns.
  while (!s.empty()) {
    if (!(s[0] == '.' || (s[0] >= '0' && s[0] <= '9'))) return invalid();
    uint64_t whole = 0;
    const size_t before = s.size();
    if (!leading_int(s, whole)) return invalid();
    const bool pre = before != s.size();
    uint64_t frac = 0;
    double scale = 1;
    bool post = false;
    if (!s.empty() && s[0] == '.') {
      s.remove_prefix(1);
      const size_t at = s.size();
      leading_fraction(s, frac, scale);
      post = at != s.size();
    }
    // Digits on one side of the point are enough: ".5s" and "1.s" parse, ".s" does not.
    if (!pre && !post) return invalid();
    size_t i = 0;
    while (i < s.size() && s[i] != '.' && !(s[i] >= '0' && s[i] <= '9')) ++i;
    // The unit runs up to the next digit or point, so "5" and "1.2.3s" both end here with no unit.
    if (i == 0) return Fail(Error("time: missing unit in duration " + time_quote(text)));
    const std::string_view unit_text = s.substr(0, i);
    s.remove_prefix(i);
    const uint64_t unit = unit_ns(unit_text);
    if (unit == 0) {
      return Fail(Error("time: unknown unit " + time_quote(unit_text) + " in duration " + time_quote(text)));
    }
    // Dividing the limit first keeps the multiplication below from wrapping.
    if (whole > kMaxDuration / unit) return invalid();
    whole *= unit;
    if (frac > 0) {
      whole += static_cast<uint64_t>(static_cast<double>(frac) * (static_cast<double>(unit) / scale));
      if (whole > kMaxDuration) return invalid();
    }
    total += whole;
    if (total > kMaxDuration) return invalid();
  }
  // A total of exactly 2^63 is valid only with a minus sign, hence the tighter test for positive
  // values below.
  if (negative) return shared::Duration{static_cast<int64_t>(uint64_t{0} - total)};
  if (total > kMaxDuration - 1) return invalid();
  return shared::Duration{static_cast<int64_t>(total)};
}

shared::Result<std::vector<std::string>> ReadCsvRecord(std::string_view text) {
  std::vector<std::string> fields;
  if (text.empty()) return fields;

  // Lines as encoding/csv reads them: each keeps its '\n', "\r\n" becomes
  // "\n", a final "\r" before the end is dropped.
  size_t offset = 0;
  int line_number = 0;
  bool at_end = false;
  // Returns the next line and advances `offset`. `at_end` is set only when nothing is left, which
  // tells the end of the text from an empty line.
  const auto read_line = [&]() -> std::string {
    if (offset >= text.size()) {
      at_end = true;
      return {};
    }
    const size_t nl = text.find('\n', offset);
    const size_t stop = nl == std::string_view::npos ? text.size() : nl + 1;
    std::string line(text.substr(offset, stop - offset));
    offset = stop;
    if (nl == std::string_view::npos && !line.empty() && line.back() == '\r') line.pop_back();
    ++line_number;
    if (line.size() >= 2 && line[line.size() - 2] == '\r' && line.back() == '\n') {
      line.erase(line.size() - 2, 1);
    }
    return line;
  };
  const auto length_nl = [](std::string_view l) -> size_t { return !l.empty() && l.back() == '\n' ? 1 : 0; };

  std::string line;
  for (;;) {  // skip empty lines
    line = read_line();
    // Text made up only of line ends holds no record, which is an error, unlike empty text.
    if (at_end) return Fail(Error("EOF"));
    if (line.size() != length_nl(line)) break;
  }
  const int record_line = line_number;
  // Columns count bytes from 1. The record's first line is named as well when the fault lies on a
  // later one.
  const auto parse_error = [&](int at_line, size_t column, std::string_view what) {
    std::string msg = at_line != record_line ? "record on line " + std::to_string(record_line) + "; " : "";
    msg += "parse error on line " + std::to_string(at_line) + ", column " + std::to_string(column) + ": ";
    return Fail(Error(msg + std::string(what)));
  };
  constexpr std::string_view kBareQuote = "bare \" in non-quoted-field";
  constexpr std::string_view kQuote = "extraneous or missing \" in quoted-field";

  std::string_view rest = line;
  std::string next_line;  // a quoted field's continuation; `rest` may view it
  int pos_line = line_number;
  size_t pos_col = 1;
  for (;;) {
    // A quote opens a quoted field only as the field's first byte, so a space before it makes it a
    // bare quote. An empty `rest` after a trailing comma lands here too: "a," gives two fields,
    // the second empty.
    if (rest.empty() || rest[0] != '"') {
      const size_t comma = rest.find(',');
      std::string_view field = comma == std::string_view::npos ? rest.substr(0, rest.size() - length_nl(rest))
                                                               : rest.substr(0, comma);
      if (const size_t q = field.find('"'); q != std::string_view::npos) {
        return parse_error(line_number, pos_col + q, kBareQuote);
      }
      fields.emplace_back(field);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
      pos_col += comma + 1;
      continue;
    }
    // Quoted field; it may run over several lines.
    std::string field;
    rest.remove_prefix(1);
    pos_col += 1;
    for (;;) {
      const size_t q = rest.find('"');
      if (q != std::string_view::npos) {
        field.append(rest.substr(0, q));
        rest.remove_prefix(q + 1);
        pos_col += q + 1;
        // What follows a quote decides its role: another quote is a literal one, a comma ends the
        // field, the line end finishes the record, and anything else is an error at that quote's
        // column.
        if (!rest.empty() && rest[0] == '"') {
          field += '"';
          rest.remove_prefix(1);
          pos_col += 1;
        } else if (!rest.empty() && rest[0] == ',') {
          rest.remove_prefix(1);
          pos_col += 1;
          fields.push_back(std::move(field));
          break;
        } else if (length_nl(rest) == rest.size()) {
          fields.push_back(std::move(field));
          return fields;
        } else {
          return parse_error(line_number, pos_col - 1, kQuote);
        }
      } else if (!rest.empty()) {
        // No closing quote on this line, so the field takes all of it, line end included, and goes
        // on with the next. The append must come first, as `rest` may view the `next_line` about
        // to be overwritten.
        field.append(rest);
        pos_col += rest.size();
        next_line = read_line();  // at the end of the text: empty, handled below
        rest = next_line;
        if (!rest.empty()) {
          pos_line += 1;
          pos_col = 1;
        }
      } else {
        return parse_error(pos_line, pos_col, kQuote);
      }
    }
  }
  return fields;
}

std::string WriteCsvRecord(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t n = 0; n < fields.size(); ++n) {
    if (n > 0) out += ',';
    const std::string& field = fields[n];
    // An empty field stays bare, so a list of one empty text writes the same output as an empty
    // list. Leading white space also forces quotes.
    const bool needs_quotes = !field.empty() && (field == "\\." || field.find_first_of(",\"\r\n") != std::string::npos ||
                                                 is_unicode_space(field));
    if (!needs_quotes) {
      out += field;
      continue;
    }
    out += '"';
    for (const char c : field) {
      if (c == '"') {
        // Quotes inside a field are doubled, which ReadCsvRecord turns back into one.
        out += "\"\"";
      } else {
        out += c;
      }
    }
    out += '"';
  }
  return out;
}

}  // namespace nimbrel::cli
