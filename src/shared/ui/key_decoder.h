#pragma once
// Turns the bytes a terminal sends in raw mode into keys.

#include <cstddef>
#include <string>
#include <string_view>

namespace nimbrel::shared::ui {

enum class KeyType {
  kChar,  // a printable character, in Key::text (UTF-8)
  kEnter,
  kBackspace,
  kCtrlC,
  kCtrlD,
  kUp,
  kDown,
  kLeft,
  kRight,
  kEscape,
  kUnknown,      // anything else: other control keys, unknown escape sequences
  kEndOfInput,   // the terminal closed (never decoded from bytes)
};

struct Key {
  KeyType type = KeyType::kUnknown;
  std::string text;
  bool operator==(const Key&) const = default;
};

struct DecodedKey {
  Key key;
  size_t used = 0;  // bytes consumed; 0 = `bytes` holds only the start of a key
};

// Decodes the first key in `bytes` (not empty). When `more_may_follow` is
// true, an incomplete escape sequence or UTF-8 character reports used == 0
// so the caller can wait for the rest; otherwise it is decoded as far as it goes
// (a lone ESC is kEscape).
DecodedKey DecodeKey(std::string_view bytes, bool more_may_follow);

// Backspace on typed text: removes the last whole UTF-8 character.
void EraseLastCharacter(std::string& text);

}  // namespace nimbrel::shared::ui
