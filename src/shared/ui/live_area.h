#pragma once
// A block of lines a prompt redraws in place (cursor-up, clear to the end of
// the screen, the new lines), so a prompt never scrolls copies of itself.
// Where the cursor cannot move (a dumb terminal) it degrades to a teletype:
// text that only grew at the end gets just the new characters, any other
// change is written again below.

#include <cstdint>
#include <string>
#include <vector>

namespace nimbrel::shared::ui {

class LiveArea {
 public:
  // `columns` = terminal width, for lines that wrap; 0 = ask the terminal.
  // Cursor movement as the terminal allows it (Terminal::CursorControl).
  explicit LiveArea(size_t columns = 0);
  LiveArea(size_t columns, bool cursor_control);

  // The text that replaces the area with `lines`, leaving the cursor at the
  // end of line `cursor_line` (default: the last line).
  std::string Draw(const std::vector<std::string>& lines, size_t cursor_line = SIZE_MAX);
  // The text that erases the area, leaving the cursor where it began.
  std::string Clear();

 private:
  [[nodiscard]] size_t rowsOf(const std::string& line) const;
  std::string moveToTop();
  std::string drawWithoutCursor(const std::vector<std::string>& lines);
  size_t columns_;
  bool cursor_control_;
  std::vector<std::string> shown_;  // the last lines drawn without cursor control
  size_t cursor_row_ = 0;  // rows between the area's first row and the cursor
  bool drawn_ = false;
};

}  // namespace nimbrel::shared::ui
