#include "shared/ui/live_area.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include "shared/ui/width.h"

namespace nimbrel::shared::ui {

namespace {

size_t TerminalColumns() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace

LiveArea::LiveArea(size_t columns) : columns_(columns == 0 ? TerminalColumns() : columns) {}

size_t LiveArea::Rows(const std::string& line) const {
  const size_t width = DisplayWidth(line);
  return width == 0 ? 1 : (width + columns_ - 1) / columns_;
}

std::string LiveArea::MoveToTop() {
  std::string out = "\r";
  if (drawn_ && cursor_row_ > 0) out += fmt::format("\x1b[{}A", cursor_row_);
  cursor_row_ = 0;
  return out;
}

std::string LiveArea::Draw(const std::vector<std::string>& lines, size_t cursor_line) {
  std::string out = MoveToTop();
  out += "\x1b[J";
  size_t total_rows = 0;
  size_t target_row = 0;
  size_t target_column = 0;
  cursor_line = std::min(cursor_line, lines.empty() ? 0 : lines.size() - 1);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
    const size_t rows = Rows(lines[i]);
    total_rows += rows;
    if (i == cursor_line) {
      target_row = total_rows - 1;
      target_column = DisplayWidth(lines[i]) - (rows - 1) * columns_;
    }
  }
  const size_t last_row = total_rows == 0 ? 0 : total_rows - 1;
  if (target_row < last_row) {
    out += fmt::format("\x1b[{}A\r", last_row - target_row);
    if (target_column > 0) out += fmt::format("\x1b[{}C", target_column);
  }
  cursor_row_ = std::min(target_row, last_row);
  drawn_ = true;
  return out;
}

std::string LiveArea::Clear() {
  std::string out = MoveToTop();
  out += "\x1b[J";
  drawn_ = false;
  return out;
}

}  // namespace nimbrel::shared::ui
