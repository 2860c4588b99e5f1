// go_quote must produce a quoted text that reads back to exactly the input,
// holds only printable characters and is valid UTF-8; go_duration must read
// back to the same duration.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "cli/go_parse.h"
#include "shared/text/go_format.h"

namespace {

// Returns -1 for anything that is not a hex digit; read_hex relies on that to reject the escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Expects a code point up to 0x10FFFF that is no surrogate, which unquote checks first. For
// example 0x20AC takes the three-byte branch and becomes E2 82 AC.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// strconv.Unquote for the escapes go_quote writes.
std::optional<std::string> unquote(std::string_view q) {
  // The size check comes first: a lone quote is both front and back, and size() - 2 would wrap
  // around.
  if (q.size() < 2 || q.front() != '"' || q.back() != '"') return std::nullopt;
  q = q.substr(1, q.size() - 2);
  std::string out;
  for (size_t i = 0; i < q.size(); ++i) {
    const char c = q[i];
    // Quotes and control characters must arrive escaped, so a bare one means the quoted text is
    // wrong. Bytes from 0x80 up pass through unchanged.
    if (c == '"' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= q.size()) return std::nullopt;
    // Starts with i on the escape letter and leaves it on the last digit, so the loop's own ++i
    // moves past the escape. Eight digits just fill the 32 bits of v.
    const auto read_hex = [&](size_t digits) -> std::optional<uint32_t> {
      uint32_t v = 0;
      for (size_t k = 1; k <= digits; ++k) {
        if (i + k >= q.size()) return std::nullopt;
        const int h = hex_value(q[i + k]);
        if (h < 0) return std::nullopt;
        v = v * 16 + static_cast<uint32_t>(h);
      }
      i += digits;
      return v;
    };
    switch (q[i]) {
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'v': out += '\v'; break;
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case 'x': {
        auto v = read_hex(2);
        if (!v) return std::nullopt;
        out += static_cast<char>(*v);
        break;
      }
      case 'u':
      case 'U': {
        auto v = read_hex(q[i] == 'u' ? 4 : 8);
        if (!v || *v > 0x10FFFF || (*v >= 0xD800 && *v <= 0xDFFF)) return std::nullopt;
        append_utf8(out, *v);
        break;
      }
      default: return std::nullopt;
    }
  }
  return out;
}

bool valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the length: E2 gives 3. A stray continuation byte such as 80
    // gives 0, which is refused below; otherwise i would never advance.
    size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += len;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string quoted = nimbrel::shared::text::go_quote(input);
  if (!valid_utf8(quoted)) __builtin_trap();
  const auto back = unquote(quoted);
  if (!back || *back != input) __builtin_trap();

  if (size >= sizeof(int64_t)) {
    int64_t ns = 0;
    // Copied because data need not be aligned for an int64_t. Any bit pattern is a duration to
    // test, negative ones and the smallest value included.
    std::memcpy(&ns, data, sizeof ns);
    const auto d = nimbrel::shared::Duration(ns);
    const auto parsed = nimbrel::cli::ParseGoDuration(nimbrel::shared::text::go_duration(d));
    if (!parsed || *parsed != d) __builtin_trap();
  }
  return 0;
}
