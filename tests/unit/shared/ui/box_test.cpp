#include "shared/ui/box.h"

#include <gtest/gtest.h>

#include "support/output_capture.h"

namespace nimbrel::shared::ui {
namespace {

using testing::OutputCapture;

TEST(BoxTest, RendersByteForByte) {
  OutputCapture out(false);
  struct Case {
    const char* name;
    const char* content;
    const char* title;
    const char* expected;
  } cases[] = {
      {"no title", "hello", "",
       "┌───────┐\n"
       "| hello |\n"
       "└───────┘"},
      {"lines padded to the widest", "a\nlonger", "",
       "┌────────┐\n"
       "| a      |\n"
       "| longer |\n"
       "└────────┘"},
      {"title, odd dash on the right", "hello", "Hi",
       "┌──Hi───┐\n"
       "| hello |\n"
       "└───────┘"},
      {"title, even split", "hello", "Tit",
       "┌──Tit──┐\n"
       "| hello |\n"
       "└───────┘"},
      {"title wider than content", "ab", " Long title ",
       "┌─ Long title ─┐\n"
       "| ab           |\n"
       "└──────────────┘"},
      {"emoji and cjk content", "🚀 go\n日本", "",
       "┌───────┐\n"
       "| 🚀 go |\n"
       "| 日本  |\n"
       "└───────┘"},
      {"empty line kept", "a\n\nb", "",
       "┌───┐\n"
       "| a |\n"
       "|   |\n"
       "| b |\n"
       "└───┘"},
  };
  for (const auto& c : cases) EXPECT_EQ(RenderBox(c.content, c.title), c.expected) << c.name;
}

TEST(BoxTest, StyledContentAndTitleMeasuredWithoutCodes) {
  OutputCapture out(true);
  EXPECT_EQ(RenderBox("\x1b[32mok\x1b[0m", "\x1b[1mT\x1b[0m"),
            "┌─\x1b[1mT\x1b[0m──┐\n"
            "| \x1b[32mok\x1b[0m |\n"
            "└────┘");
}

TEST(BoxTest, BorderStyleAppliesToTheFrame) {
  OutputCapture out(true);
  SetDefaultBoxBorderStyle("1;36");
  std::string box = RenderBox("x", "T");
  SetDefaultBoxBorderStyle("");
  EXPECT_EQ(box,
            "\x1b[1;36m┌─\x1b[0mT\x1b[1;36m─┐\x1b[0m\n"
            "\x1b[1;36m|\x1b[0m x \x1b[1;36m|\x1b[0m\n"
            "\x1b[1;36m└───┘\x1b[0m");
}

TEST(BoxTest, PrintEndsTheLine) {
  OutputCapture out(false);
  PrintBox("x");
  EXPECT_EQ(out.text(), "┌───┐\n| x |\n└───┘\n");
}

}  // namespace
}  // namespace nimbrel::shared::ui
