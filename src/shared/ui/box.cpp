/*
 * Draws framed text as one string. The content is split into lines, the widest sets the frame's
 * width, and each line is padded to it by display width rather than by bytes. The border style is
 * shared by the whole process and guarded by a mutex; a box uses the style set before its
 * rendering began.
 */
#include "shared/ui/box.h"

#include <mutex>
#include <vector>

#include "shared/ui/style.h"
#include "shared/ui/terminal.h"
#include "shared/ui/width.h"

namespace nimbrel::shared::ui {

namespace {

std::mutex border_mutex;
std::string border_codes;  // guarded by border_mutex

std::string BorderStyle() {
  std::lock_guard lock(border_mutex);
  return border_codes;
}

std::string Repeat(std::string_view piece, size_t count) {
  std::string out;
  // `piece` may be several bytes long, as "─" is, so the size is bytes times count.
  out.reserve(piece.size() * count);
  for (size_t i = 0; i < count; ++i) out.append(piece);
  return out;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (true) {
    size_t newline = text.find('\n');
    // Runs before the end test, so empty text still gives one empty line and a final newline adds
    // one.
    lines.push_back(text.substr(0, newline));
    if (newline == std::string_view::npos) break;
    text.remove_prefix(newline + 1);
  }
  return lines;
}

}  // namespace

void SetDefaultBoxBorderStyle(std::string codes) {
  std::lock_guard lock(border_mutex);
  border_codes = std::move(codes);
}

std::string RenderBox(std::string_view content, std::string_view title) {
  // A copy taken once keeps the whole box in one style even if another thread changes it
  // meanwhile.
  const std::string codes = BorderStyle();
  auto border = [&codes](std::string_view text) { return Sgr(codes, text); };

  const std::vector<std::string_view> lines = SplitLines(content);
  size_t content_width = 0;
  for (auto line : lines) content_width = std::max(content_width, DisplayWidth(line));

  // Inside the frame: one space of padding on each side of the content.
  size_t inner = content_width + 2;
  const size_t title_width = DisplayWidth(title);
  if (!title.empty() && title_width + 2 > inner) {
    // At least one rule dash on each side of the title.
    inner = title_width + 2;
    // Keeps inner == content_width + 2, which the side borders rely on. A title 10 wide over
    // content 4 wide makes inner 12 and content_width 10.
    content_width = inner - 2;
  }

  std::string out;
  if (title.empty()) {
    out += border("┌" + Repeat("─", inner) + "┐");
  } else {
    // At least 2 by the widening above. With inner 13 and a title 10 wide, 3 dashes are split 1
    // and 2.
    const size_t dashes = inner - title_width;
    const size_t left = dashes / 2;
    out += border("┌" + Repeat("─", left));
    out += title;
    out += border(Repeat("─", dashes - left) + "┐");
  }
  out += '\n';
  for (auto line : lines) {
    out += border("|");
    out += ' ';
    out += line;
    // Cannot go below zero, since content_width is at least the width of the widest line.
    out += std::string(content_width - DisplayWidth(line), ' ');
    out += ' ';
    out += border("|");
    out += '\n';
  }
  out += border("└" + Repeat("─", inner) + "┘");
  return out;
}

void PrintBox(std::string_view content, std::string_view title) {
  Terminal::Get().Println(RenderBox(content, title));
}

}  // namespace nimbrel::shared::ui
