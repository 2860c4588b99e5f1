#include "shared/ui/live_area.h"

#include <gtest/gtest.h>

namespace nimbrel::shared::ui {
namespace {

TEST(LiveAreaTest, RedrawsInPlace) {
  LiveArea area(80);
  EXPECT_EQ(area.Draw({"a", "b", "c"}), "\r\x1b[Ja\nb\nc");
  // Back up to the first line, clear, draw the new lines.
  EXPECT_EQ(area.Draw({"x"}), "\r\x1b[2A\x1b[Jx");
  EXPECT_EQ(area.Draw({"y", "z"}), "\r\x1b[Jy\nz");
  EXPECT_EQ(area.Clear(), "\r\x1b[1A\x1b[J");
}

TEST(LiveAreaTest, CursorLeftAtTheEndOfAnEarlierLine) {
  LiveArea area(80);
  EXPECT_EQ(area.Draw({"Name: ab", "error"}, 0), "\r\x1b[JName: ab\nerror\x1b[1A\r\x1b[8C");
  // The cursor is on the first line, so nothing to climb.
  EXPECT_EQ(area.Draw({"Name: abc"}, 0), "\r\x1b[JName: abc");
}

TEST(LiveAreaTest, CountsWrappedRows) {
  LiveArea area(10);
  area.Draw({std::string(25, 'x'), "y"});
  EXPECT_EQ(area.Clear(), "\r\x1b[3A\x1b[J");
}

}  // namespace
}  // namespace nimbrel::shared::ui
