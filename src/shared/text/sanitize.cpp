#include "shared/text/sanitize.h"

#include "shared/text/secrets.h"
#include "shared/text/utf8.h"

namespace nimbrel::shared::text {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool isControl(char32_t cp) { return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F); }

struct Rule {
  bool replace;  // a control character becomes U+FFFD; otherwise it goes
  bool keep_newlines;
  Tabs tabs;
};

std::string clean(std::string_view text, Rule rule) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp = static_cast<unsigned char>(text[i]);
    size_t len = 1;
    if (cp >= 0x80) len = DecodeUtf8(text, i, cp);
    if (len == 0) {  // not UTF-8: a lone byte might be read as an 8-bit control
      out.append(kReplacement);
      ++i;
      continue;
    }
    if (cp == '\n' && rule.keep_newlines) {
      out.push_back('\n');
    } else if (cp == '\t' && rule.tabs != Tabs::kDrop) {
      out.push_back(rule.tabs == Tabs::kKeep ? '\t' : ' ');
    } else if (!isControl(cp)) {
      out.append(text.substr(i, len));
    } else if (rule.replace) {
      out.append(kReplacement);
    }
    i += len;
  }
  return out;
}

}  // namespace

// What is shown never shows a secret either.
std::string ForTerminal(std::string_view text) { return clean(MaskSecrets(text), {true, true, Tabs::kKeep}); }

std::string ForCell(std::string_view text) { return clean(MaskSecrets(text), {true, false, Tabs::kDrop}); }

std::string StripControl(std::string_view text, StripOptions options) {
  return clean(text, {false, options.keep_newlines, options.tabs});
}

}  // namespace nimbrel::shared::text
