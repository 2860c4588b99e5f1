#include "shared/ui/live_area.h"

#include <gtest/gtest.h>

#include "shared/ui/terminal.h"

namespace nimbrel::shared::ui {
namespace {

TEST(LiveAreaTest, RedrawsInPlace) {
  LiveArea area(80, true);
  EXPECT_EQ(area.Draw({"a", "b", "c"}), "\r\x1b[Ja\nb\nc");
  // Back up to the first line, clear, draw the new lines.
  EXPECT_EQ(area.Draw({"x"}), "\r\x1b[2A\x1b[Jx");
  EXPECT_EQ(area.Draw({"y", "z"}), "\r\x1b[Jy\nz");
  EXPECT_EQ(area.Clear(), "\r\x1b[1A\x1b[J");
}

TEST(LiveAreaTest, CursorLeftAtTheEndOfAnEarlierLine) {
  LiveArea area(80, true);
  EXPECT_EQ(area.Draw({"Name: ab", "error"}, 0), "\r\x1b[JName: ab\nerror\x1b[1A\r\x1b[8C");
  // The cursor is on the first line, so nothing to climb.
  EXPECT_EQ(area.Draw({"Name: abc"}, 0), "\r\x1b[JName: abc");
}

TEST(LiveAreaTest, CountsWrappedRows) {
  LiveArea area(10, true);
  area.Draw({std::string(25, 'x'), "y"});
  EXPECT_EQ(area.Clear(), "\r\x1b[3A\x1b[J");
}

TEST(LiveAreaTest, WithoutCursorControlOnlyAppends) {
  LiveArea area(80, false);
  EXPECT_EQ(area.Draw({"Name: "}), "Name: ");
  // Typing: just the new characters.
  EXPECT_EQ(area.Draw({"Name: a"}), "a");
  EXPECT_EQ(area.Draw({"Name: ab"}, 0), "b");
  // Anything else is written again on the next line, never erased.
  EXPECT_EQ(area.Draw({"Name: a"}), "\nName: a");
  EXPECT_EQ(area.Draw({"Name: a", "error"}, 0), "\nName: a\nerror");
  EXPECT_EQ(area.Draw({"Name: a", "errors"}), "s");
  EXPECT_EQ(area.Draw({"Name: a", "bad"}), "\nName: a\nbad");
  EXPECT_EQ(area.Clear(), "\n");
  EXPECT_EQ(area.Clear(), "");
  EXPECT_EQ(area.Draw({"→ one", "  two"}), "→ one\n  two");
}

TEST(LiveAreaTest, DumbTerminalDecidesTheDefault) {
  Terminal& terminal = Terminal::Get();
  const bool was_terminal = terminal.IsTerminal();
  const bool could_move = terminal.CursorControl();
  terminal.SetIsTerminal(true);
  EXPECT_EQ(LiveArea(80).Draw({"a"}), "\r\x1b[Ja");
  terminal.SetCursorControl(false);
  EXPECT_EQ(LiveArea(80).Draw({"a"}), "a");
  terminal.SetIsTerminal(was_terminal);
  terminal.SetCursorControl(could_move);
}

}  // namespace
}  // namespace nimbrel::shared::ui
