#include "shared/ui/style.h"

#include "shared/ui/terminal.h"

namespace nimbrel::shared::ui {

namespace {

constexpr std::string_view kReset = "\x1b[0m";

// Wraps unconditionally. A reset inside `text` (an inner styled part) would
// end our style early, so the outer style is applied again after each one.
std::string Wrap(std::string_view codes, std::string_view text) {
  std::string open = "\x1b[";
  open.append(codes);
  open.push_back('m');
  std::string out = open;
  out.reserve(text.size() + 16);
  size_t pos = 0;
  while (true) {
    size_t found = text.find(kReset, pos);
    if (found == std::string_view::npos) break;
    out.append(text.substr(pos, found - pos + kReset.size()));
    pos = found + kReset.size();
    if (pos < text.size()) out.append(open);
  }
  out.append(text.substr(pos));
  if (!out.ends_with(kReset)) out.append(kReset);
  return out;
}

}  // namespace

std::string Sgr(std::string_view codes, std::string_view text) {
  if (text.empty() || codes.empty() || !Terminal::Get().ColorEnabled()) return std::string(text);
  return Wrap(codes, text);
}

std::string Cyan(std::string_view text) { return Sgr("36", text); }
std::string LightCyan(std::string_view text) { return Sgr("96", text); }
std::string Green(std::string_view text) { return Sgr("32", text); }
std::string Yellow(std::string_view text) { return Sgr("33", text); }
std::string Red(std::string_view text) { return Sgr("31", text); }
std::string Gray(std::string_view text) { return Sgr("90", text); }
std::string White(std::string_view text) { return Sgr("37", text); }
std::string Bold(std::string_view text) { return Sgr("1", text); }
std::string BoldCyan(std::string_view text) { return Sgr("1;36", text); }
std::string BoldGreen(std::string_view text) { return Sgr("1;32", text); }

std::string StripAnsi(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '\x1b') {
      out.push_back(text[i++]);
      continue;
    }
    // ESC seen: skip the whole sequence.
    ++i;
    if (i >= text.size()) break;
    char kind = text[i++];
    if (kind == '[') {
      // CSI: parameter and intermediate bytes, then one final byte 0x40-0x7e.
      while (i < text.size() && !(text[i] >= 0x40 && text[i] <= 0x7e)) ++i;
      if (i < text.size()) ++i;
    } else if (kind == ']') {
      // OSC (hyperlinks, titles): ends with BEL or ESC '\'.
      while (i < text.size()) {
        if (text[i] == '\a') {
          ++i;
          break;
        }
        if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '\\') {
          i += 2;
          break;
        }
        ++i;
      }
    }
    // Any other two-byte escape: already skipped.
  }
  return out;
}

}  // namespace nimbrel::shared::ui
