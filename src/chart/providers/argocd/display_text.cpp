#include "chart/providers/argocd/display_text.h"

#include "shared/text/utf8.h"

namespace nimbrel::chart::argocd {

std::string StripControlCharacters(std::string_view text, bool keep_tabs) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const size_t length = shared::text::DecodeUtf8(text, i, cp);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    const bool control = cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F);
    if (!control || (keep_tabs && cp == '\t')) out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

}  // namespace nimbrel::chart::argocd
