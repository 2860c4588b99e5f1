#pragma once
// The check the fuzz targets of readers share: text that reaches the
// terminal is valid UTF-8 without C0 or C1 control characters or DEL, so
// nothing a listing holds can move the cursor or start an escape sequence.

#include <string_view>

#include "shared/text/utf8.h"

namespace nimbrel::fuzz {

// True when `text` may be written to a terminal as it is; a newline is
// allowed only where `newlines` says so.
inline bool TerminalSafe(std::string_view text, bool newlines = false) {
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const size_t len = shared::text::DecodeUtf8(text, i, cp);
    if (len == 0) return false;
    const bool control = cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
    if (control && !(newlines && cp == U'\n')) return false;
    i += len;
  }
  return true;
}

}  // namespace nimbrel::fuzz
