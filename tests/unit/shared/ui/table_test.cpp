/*
 * Pins the exact text of rendered tables, plain and coloured, including padding, separators and
 * the blank line that closes a table.
 */
#include "shared/ui/table.h"

#include <gtest/gtest.h>

#include "support/output_capture.h"

namespace nimbrel::shared::ui {
namespace {

using testing::OutputCapture;

TEST(TableTest, PadsCellsByDisplayWidthAndEndsWithABlankLine) {
  OutputCapture out(false);
  // 日本 fills four columns and "short" five, so one space follows it; 🚀 fills two, one less than
  // "10.".
  EXPECT_EQ(RenderTable({{"1.", "short"}, {"10.", "日本"}, {"🚀", "x"}}, false),
            "1.  | short\n"
            "10. | 日本 \n"
            "🚀  | x    \n"
            "\n");
}

TEST(TableTest, HeaderInBrightCyanAndGraySeparators) {
  OutputCapture out(true);
  // Escape codes take no width: "Running" counts as seven columns, so "ST" gets five spaces,
  // inside its colour.
  EXPECT_EQ(RenderTable({{"NAME", "ST"}, {"dev", "\x1b[32mRunning\x1b[0m"}}, true),
            "\x1b[96mNAME\x1b[0m\x1b[90m | \x1b[0m\x1b[96mST     \x1b[0m\n"
            "dev \x1b[90m | \x1b[0m\x1b[32mRunning\x1b[0m\n"
            "\n");
}

TEST(TableTest, EmptyTablePrintsNothing) {
  OutputCapture out(false);
  PrintTable({}, false);
  EXPECT_EQ(out.text(), "");
}

TEST(TableTest, RowsWithFewerCells) {
  OutputCapture out(false);
  PrintTable({{"a", "b", "c"}, {"dd"}}, false);
  EXPECT_EQ(out.text(), "a  | b | c\ndd\n\n");
}

}  // namespace
}  // namespace nimbrel::shared::ui
