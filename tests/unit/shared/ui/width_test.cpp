#include "shared/ui/width.h"

#include <gtest/gtest.h>

namespace nimbrel::shared::ui {
namespace {

TEST(DisplayWidthTest, Table) {
  struct Case {
    const char* name;
    const char* text;
    size_t width;
  } cases[] = {
      {"empty", "", 0},
      {"ascii", "hello", 5},
      {"cjk", "日本語", 6},
      {"emoji", "🚀", 2},
      {"emoji with text", "🚀 go", 5},
      {"zwj family", "👨‍👩‍👧‍👦", 2},
      {"flag", "🇩🇪", 2},
      {"two flags", "🇩🇪🇫🇷", 4},
      {"skin tone", "👍🏽", 2},
      {"vs16 on narrow base", "❤️", 2},
      {"vs16 on digit keycap", "1️⃣", 2},
      {"text presentation heart", "❤", 1},
      {"combining acute", "e\u0301", 1},
      {"precomposed", "é", 1},
      {"ansi codes", "\x1b[1;36mbold\x1b[0m", 4},
      {"ansi around cjk", "\x1b[32m日本\x1b[0m!", 5},
      {"bullet", "  • x", 5},
      {"box drawing", "┌─┐", 3},
      {"invalid byte", "a\xff" "b", 3},
  };
  for (const auto& c : cases) EXPECT_EQ(DisplayWidth(c.text), c.width) << c.name;
}

}  // namespace
}  // namespace nimbrel::shared::ui
