#include "shared/ui/key_decoder.h"

#include <gtest/gtest.h>

namespace nimbrel::shared::ui {
namespace {

TEST(KeyDecoderTest, CompleteKeys) {
  struct Case {
    const char* name;
    std::string bytes;
    KeyType type;
    std::string text;
    size_t used;
  } cases[] = {
      {"letter", "a", KeyType::kChar, "a", 1},
      {"letter before more", "ab", KeyType::kChar, "a", 1},
      {"slash", "/", KeyType::kChar, "/", 1},
      {"two-byte utf8", "é", KeyType::kChar, "é", 2},
      {"four-byte utf8", "🚀x", KeyType::kChar, "🚀", 4},
      {"carriage return", "\r", KeyType::kEnter, "", 1},
      {"line feed", "\n", KeyType::kEnter, "", 1},
      {"delete", "\x7f", KeyType::kBackspace, "", 1},
      {"ctrl-h", "\x08", KeyType::kBackspace, "", 1},
      {"ctrl-c", "\x03", KeyType::kCtrlC, "", 1},
      {"ctrl-d", "\x04", KeyType::kCtrlD, "", 1},
      {"up", "\x1b[A", KeyType::kUp, "", 3},
      {"down", "\x1b[B", KeyType::kDown, "", 3},
      {"right", "\x1b[C", KeyType::kRight, "", 3},
      {"left", "\x1b[D", KeyType::kLeft, "", 3},
      {"application up", "\x1bOA", KeyType::kUp, "", 3},
      {"ctrl+up", "\x1b[1;5A", KeyType::kUp, "", 6},
      {"delete key", "\x1b[3~", KeyType::kUnknown, "", 4},
      {"alt+x", "\x1bx", KeyType::kEscape, "", 1},
      {"other control", "\x01", KeyType::kUnknown, "", 1},
      {"stray continuation byte", "\x80", KeyType::kUnknown, "", 1},
      {"broken utf8", "\xc3" "a", KeyType::kUnknown, "", 1},
  };
  for (const auto& c : cases) {
    DecodedKey decoded = DecodeKey(c.bytes, true);
    EXPECT_EQ(decoded.key.type, c.type) << c.name;
    EXPECT_EQ(decoded.key.text, c.text) << c.name;
    EXPECT_EQ(decoded.used, c.used) << c.name;
  }
}

TEST(KeyDecoderTest, IncompleteKeysWaitOrGiveUp) {
  struct Case {
    const char* name;
    std::string bytes;
    KeyType when_final;
    size_t used_when_final;
  } cases[] = {
      {"lone escape", "\x1b", KeyType::kEscape, 1},
      {"csi start", "\x1b[", KeyType::kUnknown, 2},
      {"csi with parameters", "\x1b[1;5", KeyType::kUnknown, 5},
      {"ss3 start", "\x1bO", KeyType::kUnknown, 2},
      {"half a utf8 character", "\xe6\x97", KeyType::kUnknown, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeKey(c.bytes, true).used, 0u) << c.name;
    DecodedKey decoded = DecodeKey(c.bytes, false);
    EXPECT_EQ(decoded.key.type, c.when_final) << c.name;
    EXPECT_EQ(decoded.used, c.used_when_final) << c.name;
  }
}

}  // namespace
}  // namespace nimbrel::shared::ui

namespace nimbrel::shared::ui {
namespace {

TEST(EraseLastCharacterTest, RemovesWholeCharacters) {
  struct Case {
    std::string before;
    std::string after;
  } cases[] = {{"abc", "ab"}, {"hé", "h"}, {"a🚀", "a"}, {"", ""}, {"日", ""}};
  for (auto c : cases) {
    EraseLastCharacter(c.before);
    EXPECT_EQ(c.before, c.after);
  }
}

}  // namespace
}  // namespace nimbrel::shared::ui
