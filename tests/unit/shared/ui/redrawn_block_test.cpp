#include "shared/ui/redrawn_block.h"

#include <gtest/gtest.h>

namespace nimbrel::shared::ui {
namespace {

TEST(RedrawnBlockTest, RewritesOnlyTheLinesThatChanged) {
  RedrawnBlock block;
  EXPECT_EQ(block.Draw({"a", "b", "c"}), "\ra\x1b[K\nb\x1b[K\nc\x1b[K\n");
  // Nothing changed: nothing written.
  EXPECT_EQ(block.Draw({"a", "b", "c"}), "");
  // Only "b": up two rows, rewrite it, back down below the block.
  EXPECT_EQ(block.Draw({"a", "B", "c"}), "\x1b[2A\rB\x1b[K\x1b[2B\r");
  // A longer block: the changed line, then the new one at the end.
  EXPECT_EQ(block.Draw({"A", "B", "c", "d"}), "\x1b[3A\rA\x1b[K\x1b[3B\rd\x1b[K\n");
  // A shorter one: what is gone is erased, the cursor stays below.
  EXPECT_EQ(block.Draw({"A", "B"}), "\x1b[2A\r\x1b[J");
}

}  // namespace
}  // namespace nimbrel::shared::ui
