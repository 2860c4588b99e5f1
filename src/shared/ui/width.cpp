#include "shared/ui/width.h"

#include <utf8proc.h>

#include <algorithm>
#include <string>

#include "shared/ui/style.h"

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

}  // namespace

size_t DisplayWidth(std::string_view text) {
  const std::string plain = StripAnsi(text);
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(plain.data());
  const auto size = static_cast<utf8proc_ssize_t>(plain.size());

  size_t width = 0;
  Cluster cluster;
  bool in_cluster = false;
  utf8proc_int32_t previous = 0;
  utf8proc_int32_t state = 0;
  utf8proc_ssize_t pos = 0;
  while (pos < size) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t used = utf8proc_iterate(bytes + pos, size - pos, &cp);
    if (used < 0) {
      // A byte that is not valid UTF-8 shows as one replacement character.
      if (in_cluster) width += cluster.Width();
      width += 1;
      cluster = Cluster{};
      in_cluster = false;
      state = 0;
      ++pos;
      continue;
    }
    pos += used;
    if (in_cluster && utf8proc_grapheme_break_stateful(previous, cp, &state)) {
      width += cluster.Width();
      cluster = Cluster{};
    }
    cluster.Add(cp);
    in_cluster = true;
    previous = cp;
  }
  if (in_cluster) width += cluster.Width();
  return width;
}

}  // namespace nimbrel::shared::ui
