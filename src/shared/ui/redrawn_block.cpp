#include "shared/ui/redrawn_block.h"

#include <algorithm>

#include <fmt/format.h>

namespace nimbrel::shared::ui {

std::string RedrawnBlock::Draw(const std::vector<std::string>& lines) {
  std::string out;
  // The cursor sits at the start of the row below the block.
  size_t row = shown_.size();
  const auto move_to = [&](size_t target) {
    if (target < row) out += fmt::format("\x1b[{}A", row - target);
    if (target > row) out += fmt::format("\x1b[{}B", target - row);
    out += '\r';
    row = target;
  };
  const size_t common = std::min(lines.size(), shown_.size());
  for (size_t i = 0; i < common; ++i) {
    if (lines[i] == shown_[i]) continue;
    move_to(i);
    out += lines[i];
    out += "\x1b[K";
  }
  if (lines.size() < shown_.size()) {
    move_to(lines.size());
    out += "\x1b[J";
  } else {
    move_to(shown_.size());
    for (size_t i = shown_.size(); i < lines.size(); ++i) {
      out += lines[i];
      out += "\x1b[K\n";
    }
    row = lines.size();
  }
  shown_ = lines;
  // Nothing changed: nothing is written, not even a cursor move.
  if (out == "\r") return {};
  return out;
}

}  // namespace nimbrel::shared::ui
