/*
 * Decodes one key at a time from the front of a byte buffer and reports how many bytes it used,
 * keeping no state between calls. The caller drops those bytes and calls again, or, when 0 were
 * used, waits and retries with the same bytes and more after them. Escape sequences take their own
 * path; other bytes are control keys or UTF-8 characters.
 */
#include "shared/ui/key_decoder.h"

namespace nimbrel::shared::ui {

namespace {

size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;  // continuation byte or invalid lead
}

KeyType ArrowFor(char final_byte) {
  switch (final_byte) {
    case 'A':
      return KeyType::kUp;
    case 'B':
      return KeyType::kDown;
    case 'C':
      return KeyType::kRight;
    case 'D':
      return KeyType::kLeft;
    default:
      return KeyType::kUnknown;
  }
}

// ESC already seen at bytes[0].
DecodedKey DecodeEscape(std::string_view bytes, bool more_may_follow) {
  if (bytes.size() == 1) {
    // A lone ESC may be the Escape key or the start of an arrow key; only the caller can tell, by
    // whether more bytes arrive.
    if (more_may_follow) return {{}, 0};
    return {{KeyType::kEscape, {}}, 1};
  }
  const char introducer = bytes[1];
  if (introducer == 'O') {
    // SS3: application cursor keys, ESC O A.
    if (bytes.size() < 3) {
      if (more_may_follow) return {{}, 0};
      return {{KeyType::kUnknown, {}}, bytes.size()};
    }
    return {{ArrowFor(bytes[2]), {}}, 3};
  }
  if (introducer == '[') {
    // CSI: parameters (0x30-0x3f), intermediates (0x20-0x2f), final byte.
    size_t i = 2;
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) >= 0x20 &&
           static_cast<unsigned char>(bytes[i]) <= 0x3f) {
      ++i;
    }
    // No final byte yet. Once nothing more can follow, the whole fragment is used up, so its
    // parameters are not taken for typed text.
    if (i >= bytes.size()) {
      if (more_may_follow) return {{}, 0};
      return {{KeyType::kUnknown, {}}, bytes.size()};
    }
    // Modified arrows (ESC [1;5A) still move.
    return {{ArrowFor(bytes[i]), {}}, i + 1};
  }
  // Alt+key or a stray ESC before a key: report the ESC alone.
  return {{KeyType::kEscape, {}}, 1};
}

}  // namespace

DecodedKey DecodeKey(std::string_view bytes, bool more_may_follow) {
  // Reads bytes[0] unchecked, which is why `bytes` must not be empty.
  const auto first = static_cast<unsigned char>(bytes[0]);
  switch (first) {
    case 0x1b:
      return DecodeEscape(bytes, more_may_follow);
    case '\r':
    case '\n':
      return {{KeyType::kEnter, {}}, 1};
    case 0x7f:
    case 0x08:
      return {{KeyType::kBackspace, {}}, 1};
    case 0x03:
      return {{KeyType::kCtrlC, {}}, 1};
    case 0x04:
      return {{KeyType::kCtrlD, {}}, 1};
    default:
      break;
  }
  // The control bytes with a meaning were handled above; the others are used up one at a time.
  if (first < 0x20) return {{KeyType::kUnknown, {}}, 1};

  const size_t length = Utf8Length(first);
  if (length == 0) return {{KeyType::kUnknown, {}}, 1};
  if (bytes.size() < length) {
    if (more_may_follow) return {{}, 0};
    return {{KeyType::kUnknown, {}}, bytes.size()};
  }
  for (size_t i = 1; i < length; ++i) {
    // Uses only the bytes before the one that does not fit, so that one is decoded next: E2 41
    // gives kUnknown with 1 used, then "A".
    if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) return {{KeyType::kUnknown, {}}, i};
  }
  return {{KeyType::kChar, std::string(bytes.substr(0, length))}, length};
}

void EraseLastCharacter(std::string& text) {
  // Continuation bytes are removed until a byte of another kind has gone too. For C3 A9, A9 goes
  // and the loop continues, then C3 goes and it stops. Empty text is left as it is.
  while (!text.empty()) {
    const auto last = static_cast<unsigned char>(text.back());
    text.pop_back();
    if ((last & 0xC0) != 0x80) break;  // stop after the lead byte
  }
}

}  // namespace nimbrel::shared::ui
