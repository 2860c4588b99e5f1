/*
 * Checks what the message printers and style helpers produce, with colour off and on. The flag
 * given to OutputCapture sets the colour mode, so a capture is opened before a helper is called.
 * Printer tests then compare its text(), while style tests compare returned strings and need the
 * capture just for the mode.
 */
#include "shared/ui/terminal.h"

#include <gtest/gtest.h>

#include "shared/ui/style.h"
#include "support/output_capture.h"

namespace nimbrel::shared::ui {
namespace {

using testing::OutputCapture;

struct BadgeCase {
  const char* name;
  void (*print)(std::string_view);
  const char* plain;
  const char* colored;
};

// The badge's own padding stays in plain output: "  ERROR  " is nine columns, then one space sets
// off the text, which gives three spaces before "hello".
const BadgeCase kBadgeCases[] = {
    {"info", Info, " INFO  hello\n", "\x1b[30;46m INFO \x1b[0m \x1b[96mhello\x1b[0m\n"},
    {"success", Success, " SUCCESS  hello\n", "\x1b[30;42m SUCCESS \x1b[0m \x1b[32mhello\x1b[0m\n"},
    {"warning", Warning, " WARNING  hello\n", "\x1b[30;43m WARNING \x1b[0m \x1b[33mhello\x1b[0m\n"},
    {"error", Error, "  ERROR   hello\n", "\x1b[30;101m  ERROR  \x1b[0m \x1b[91mhello\x1b[0m\n"},
    {"debug", Debug, "  DEBUG   hello\n", "\x1b[30;100m  DEBUG  \x1b[0m \x1b[90mhello\x1b[0m\n"},
};

TEST(TerminalTest, BadgesWithAndWithoutColour) {
  for (const auto& c : kBadgeCases) {
    {
      OutputCapture out(false);
      c.print("hello");
      EXPECT_EQ(out.text(), c.plain) << c.name;
    }
    {
      // The first capture is destroyed at the end of its block, so the two modes do not overlap.
      OutputCapture out(true);
      c.print("hello");
      EXPECT_EQ(out.text(), c.colored) << c.name;
    }
  }
}

// Continuation lines are indented by the badge width plus one space: ten columns for ERROR, seven
// for INFO. Trailing newlines shrink to one, while an empty line in the middle keeps its indent.
TEST(TerminalTest, MessageLayout) {
  struct Case {
    const char* message;
    const char* expected;
  } cases[] = {
      // The message's own newline is not doubled.
      {"❌ Operation failed\n", "  ERROR   ❌ Operation failed\n"},
      {"two\n\n", "  ERROR   two\n"},
      // Continuation lines line up under the text.
      {"first\nsecond", "  ERROR   first\n          second\n"},
      {"a\n\nb\n", "  ERROR   a\n          \n          b\n"},
      {"", "  ERROR   \n"},
  };
  for (const auto& c : cases) {
    OutputCapture out(false);
    Error(c.message);
    EXPECT_EQ(out.text(), c.expected) << c.message;
  }
  OutputCapture out(false);
  Info("one\ntwo");
  EXPECT_EQ(out.text(), " INFO  one\n       two\n");
}

// The indent stays outside the colour codes, and each line closes its own colour before the
// newline.
TEST(TerminalTest, ColouredContinuationLinesAreStyledSeparately) {
  OutputCapture out(true);
  Info("one\ntwo");
  EXPECT_EQ(out.text(), "\x1b[30;46m INFO \x1b[0m \x1b[96mone\x1b[0m\n       \x1b[96mtwo\x1b[0m\n");
}

TEST(TerminalTest, PlainLinesAreWrittenAsGiven) {
  OutputCapture out(true);
  Print("a");
  Println("b");
  Println();
  EXPECT_EQ(out.text(), "ab\n\n");
}

TEST(StyleTest, NoCodesWithoutColour) {
  OutputCapture out(false);
  EXPECT_EQ(Cyan("x"), "x");
  EXPECT_EQ(Bold("x"), "x");
  EXPECT_EQ(Sgr("1;36", "x"), "x");
}

TEST(StyleTest, CodesWithColour) {
  OutputCapture out(true);
  struct Case {
    std::string (*style)(std::string_view);
    const char* expected;
  } cases[] = {
      {Cyan, "\x1b[36mx\x1b[0m"},      {LightCyan, "\x1b[96mx\x1b[0m"}, {Green, "\x1b[32mx\x1b[0m"},
      {Yellow, "\x1b[33mx\x1b[0m"},    {Red, "\x1b[31mx\x1b[0m"},       {Gray, "\x1b[90mx\x1b[0m"},
      {White, "\x1b[37mx\x1b[0m"},     {Bold, "\x1b[1mx\x1b[0m"},       {BoldCyan, "\x1b[1;36mx\x1b[0m"},
      {BoldGreen, "\x1b[1;32mx\x1b[0m"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.style("x"), c.expected);
  // Empty text gets no codes, even with colour on.
  EXPECT_EQ(Cyan(""), "");
}

// A reset code ends the outer colour too, so red is opened again after the inner text. When
// nothing follows, as in Red(Cyan("b")), the single reset closes both.
TEST(StyleTest, OuterStyleResumesAfterAnInnerOne) {
  OutputCapture out(true);
  EXPECT_EQ(Red("a " + Cyan("b") + " c"), "\x1b[31ma \x1b[36mb\x1b[0m\x1b[31m c\x1b[0m");
  EXPECT_EQ(Red(Cyan("b")), "\x1b[31m\x1b[36mb\x1b[0m");
}

// A hyperlink sequence goes together with its target, a carriage return stays because it is no
// escape sequence, and a sequence cut off by the end of the text is dropped.
TEST(StyleTest, StripAnsi) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"plain", "plain"},
      {"\x1b[1;36mbold\x1b[0m text", "bold text"},
      {"\x1b[2K\rline\x1b[K", "\rline"},
      {"\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\", "link"},
      {"cut \x1b[", "cut "},
  };
  for (const auto& c : cases) EXPECT_EQ(StripAnsi(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace nimbrel::shared::ui
