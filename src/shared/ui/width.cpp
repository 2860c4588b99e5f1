#include "shared/ui/width.h"

#include <sys/ioctl.h>
#include <unistd.h>
#include <utf8proc.h>

#include <algorithm>
#include <string>

#include "shared/ui/style.h"
#include "shared/ui/terminal.h"

namespace nimbrel::shared::ui {

namespace {

constexpr utf8proc_int32_t kZeroWidthJoiner = 0x200D;
constexpr utf8proc_int32_t kVariationSelector16 = 0xFE0F;

bool IsSkinTone(utf8proc_int32_t cp) { return cp >= 0x1F3FB && cp <= 0x1F3FF; }
bool IsRegionalIndicator(utf8proc_int32_t cp) { return cp >= 0x1F1E6 && cp <= 0x1F1FF; }

// One grapheme cluster being measured.
struct Cluster {
  int widest = 0;
  int regional_indicators = 0;
  bool emoji_presentation = false;  // VS16, ZWJ or a skin tone seen

  void Add(utf8proc_int32_t cp) {
    if (cp == kZeroWidthJoiner || cp == kVariationSelector16 || IsSkinTone(cp)) emoji_presentation = true;
    if (IsRegionalIndicator(cp)) ++regional_indicators;
    widest = std::max(widest, utf8proc_charwidth(cp));
  }
  [[nodiscard]] size_t Width() const {
    // Terminals draw emoji sequences as one double-width picture, whatever
    // the width tables say about their first code point.
    if (emoji_presentation || regional_indicators >= 2) return 2;
    return static_cast<size_t>(widest);
  }
};

// Calls `visit(begin, end, width)` for each grapheme cluster of `text` (byte
// offsets) until it returns false. A byte that is not valid UTF-8 is a
// cluster of its own, one column wide (it shows as a replacement character).
template <class Visit>
void ForEachCluster(std::string_view text, Visit visit) {
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  const auto size = static_cast<utf8proc_ssize_t>(text.size());

  Cluster cluster;
  bool in_cluster = false;
  size_t begin = 0;
  utf8proc_int32_t previous = 0;
  utf8proc_int32_t state = 0;
  utf8proc_ssize_t pos = 0;
  while (pos < size) {
    const auto at = static_cast<size_t>(pos);
    utf8proc_int32_t cp = 0;
    const utf8proc_ssize_t used = utf8proc_iterate(bytes + pos, size - pos, &cp);
    if (used < 0) {
      if (in_cluster && !visit(begin, at, cluster.Width())) return;
      if (!visit(at, at + 1, size_t{1})) return;
      cluster = Cluster{};
      in_cluster = false;
      state = 0;
      ++pos;
      continue;
    }
    if (in_cluster && utf8proc_grapheme_break_stateful(previous, cp, &state)) {
      if (!visit(begin, at, cluster.Width())) return;
      cluster = Cluster{};
      in_cluster = false;
    }
    if (!in_cluster) begin = at;
    pos += used;
    cluster.Add(cp);
    in_cluster = true;
    previous = cp;
  }
  if (in_cluster) visit(begin, text.size(), cluster.Width());
}

}  // namespace

size_t DisplayWidth(std::string_view text) {
  size_t width = 0;
  ForEachCluster(StripAnsi(text), [&width](size_t, size_t, size_t cluster_width) {
    width += cluster_width;
    return true;
  });
  return width;
}

std::string CutToWidth(std::string_view text, size_t columns) {
  constexpr std::string_view kCutMark = "…";
  size_t width = 0;
  size_t kept = 0;  // bytes that fit beside the mark
  bool cut = false;
  ForEachCluster(text, [&](size_t, size_t end, size_t cluster_width) {
    width += cluster_width;
    if (width > columns) {
      cut = true;
      return false;
    }
    if (width < columns) kept = end;
    return true;
  });
  if (!cut) return std::string(text);
  std::string shown(text.substr(0, kept));
  if (columns > 0) shown += kCutMark;
  return shown;
}

size_t TerminalColumns() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

size_t OutputColumns() {
  constexpr size_t kColumnsOffTerminal = 200;
  return Terminal::Get().IsTerminal() ? TerminalColumns() : kColumnsOffTerminal;
}

size_t TerminalRows() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0) return size.ws_row;
  return 24;
}

}  // namespace nimbrel::shared::ui
