#pragma once
// A block of one-row lines kept up to date in place on a terminal that moves
// its cursor: each redraw rewrites only the lines that changed, adds or
// erases the ones at the end, and leaves the cursor below the block. Lines
// must not wrap: cut them to the width first (CutToWidth), and keep the
// block shorter than the screen, since the cursor cannot climb above it.

#include <string>
#include <vector>

namespace nimbrel::shared::ui {

class RedrawnBlock {
 public:
  // The text that turns the block on screen into `lines`.
  std::string Draw(const std::vector<std::string>& lines);

 private:
  std::vector<std::string> shown_;
};

}  // namespace nimbrel::shared::ui
