/*
 * Redraws a block of lines in place. Draw and Clear return the text and escape sequences instead
 * of printing them, and update the remembered state as if these had been written, so the caller
 * must write each result, in order. With cursor control, a redraw goes up to the block's first
 * row, erases downwards and writes the lines again. Without it, text can only be added.
 */
#include "shared/ui/live_area.h"

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include "shared/ui/terminal.h"
#include "shared/ui/width.h"

namespace nimbrel::shared::ui {

LiveArea::LiveArea(size_t columns) : LiveArea(columns, Terminal::Get().CursorControl()) {}

LiveArea::LiveArea(size_t columns, bool cursor_control)
    : columns_(columns == 0 ? TerminalColumns() : columns), cursor_control_(cursor_control) {}

size_t LiveArea::rowsOf(const std::string& line) const {
  const size_t width = DisplayWidth(line);
  // Rounds up: in 80 columns, width 80 takes 1 row and 81 takes 2. An empty line still takes one.
  return width == 0 ? 1 : (width + columns_ - 1) / columns_;
}

std::string LiveArea::moveToTop() {
  std::string out = "\r";
  // cursor_row_ counts terminal rows, not lines, so wrapped lines are climbed over in full.
  if (drawn_ && cursor_row_ > 0) out += fmt::format("\x1b[{}A", cursor_row_);
  cursor_row_ = 0;
  return out;
}

std::string LiveArea::drawWithoutCursor(const std::vector<std::string>& lines) {
  std::string out;
  // The size checks come first because end() - 1 and back() need a non-empty list. When "ab"
  // becomes "abc" in the last line, only "c" is written.
  const bool only_grew = drawn_ && lines.size() == shown_.size() && !lines.empty() &&
                         std::equal(lines.begin(), lines.end() - 1, shown_.begin()) &&
                         lines.back().starts_with(shown_.back());
  if (only_grew) {
    out = lines.back().substr(shown_.back().size());
  } else {
    if (drawn_) out += '\n';
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) out += '\n';
      out += lines[i];
    }
  }
  shown_ = lines;
  drawn_ = true;
  return out;
}

std::string LiveArea::Draw(const std::vector<std::string>& lines, size_t cursor_line) {
  if (!cursor_control_) return drawWithoutCursor(lines);
  std::string out = moveToTop();
  out += "\x1b[J";
  size_t total_rows = 0;
  size_t target_row = 0;
  size_t target_column = 0;
  // Clamped to the last line, and to 0 for an empty list, where size() - 1 would wrap.
  cursor_line = std::min(cursor_line, lines.empty() ? 0 : lines.size() - 1);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
    const size_t rows = rowsOf(lines[i]);
    total_rows += rows;
    if (i == cursor_line) {
      target_row = total_rows - 1;
      target_column = DisplayWidth(lines[i]) - (rows - 1) * columns_;
    }
  }
  const size_t last_row = total_rows == 0 ? 0 : total_rows - 1;
  if (target_row < last_row) {
    out += fmt::format("\x1b[{}A\r", last_row - target_row);
    // Skipped for 0, because terminals read a count of 0 as 1 and would move one column.
    if (target_column > 0) out += fmt::format("\x1b[{}C", target_column);
  }
  // The next moveToTop climbs from this row, so it must match where the cursor was really left.
  cursor_row_ = std::min(target_row, last_row);
  drawn_ = true;
  return out;
}

std::string LiveArea::Clear() {
  if (!cursor_control_) {
    // Nothing can be taken back: at least start what follows on its own line.
    const bool was_drawn = drawn_;
    drawn_ = false;
    shown_.clear();
    return was_drawn ? "\n" : "";
  }
  std::string out = moveToTop();
  out += "\x1b[J";
  drawn_ = false;
  return out;
}

}  // namespace nimbrel::shared::ui
