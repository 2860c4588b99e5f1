#include "shared/text/sanitize.h"

#include "shared/text/utf8.h"

namespace nimbrel::shared::text {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

std::string sanitize(std::string_view text, bool keep_line_breaks) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      const bool kept = byte >= 0x20 ? byte != 0x7F : keep_line_breaks && (byte == '\n' || byte == '\t');
      if (kept) {
        out.push_back(static_cast<char>(byte));
      } else {
        out.append(kReplacement);
      }
      ++i;
      continue;
    }
    char32_t cp = 0;
    const size_t len = DecodeUtf8(text, i, cp);
    if (len == 0) {
      out.append(kReplacement);
      ++i;
      continue;
    }
    if (cp >= 0x80 && cp <= 0x9F) {
      out.append(kReplacement);
    } else {
      out.append(text.substr(i, len));
    }
    i += len;
  }
  return out;
}

}  // namespace

std::string ForTerminal(std::string_view text) { return sanitize(text, true); }

std::string ForCell(std::string_view text) { return sanitize(text, false); }

}  // namespace nimbrel::shared::text
