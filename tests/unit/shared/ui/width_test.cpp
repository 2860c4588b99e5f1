/*
 * Checks how many terminal columns a text takes and how a text is cut to a number of columns. Both
 * go by what is seen: several code points may form one cluster, and escape codes take no width.
 */
#include "shared/ui/width.h"

#include <string>

#include <gtest/gtest.h>

namespace nimbrel::shared::ui {
namespace {

// An invalid byte counts as one column. Its literal is split because "\xffb" would be read as one
// longer hex escape.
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

// A cut text ends in a mark that itself takes one column. For "日本語x" in five columns, four remain
// for text, which fits 日本; for "a日本語" in four, three remain, which fits a日.
TEST(CutToWidthTest, Table) {
  struct Case {
    const char* name;
    std::string text;
    size_t columns;
    std::string shown;
  } cases[] = {
      {"fits", "hello", 5, "hello"},
      {"empty", "", 3, ""},
      {"one too long", "hello!", 5, "hell…"},
      {"wide characters never split", "日本語x", 5, "日本…"},
      {"wide character at the edge", "a日本語", 4, "a日…"},
      {"cluster kept whole", "ae\u0301e\u0301e\u0301", 3, "ae\u0301…"},
      {"emoji sequence kept whole", "👨‍👩‍👧‍👦👨‍👩‍👧‍👦", 3, "👨‍👩‍👧‍👦…"},
      {"no room at all", "abc", 0, ""},
      {"room for the mark only", "abc", 1, "…"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CutToWidth(c.text, c.columns), c.shown) << c.name;
    EXPECT_LE(DisplayWidth(CutToWidth(c.text, c.columns)), c.columns) << c.name;
  }
}

TEST(CutToWidthTest, HugeTextKeepsOnlyWhatIsShown) {
  const std::string huge(10 << 20, 'x');
  const std::string shown = CutToWidth(huge, 200);
  // The result is 199 one-byte letters plus the mark, so the mark starts at byte 199.
  EXPECT_EQ(DisplayWidth(shown), 200u);
  EXPECT_EQ(shown.substr(199), "…");
}

}  // namespace
}  // namespace nimbrel::shared::ui
