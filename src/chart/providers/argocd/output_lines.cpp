/*
 * Returns views into the text without copying it, so the caller must keep the text alive while
 * using the parts.
 */
#include "chart/providers/argocd/output_lines.h"

#include "shared/text/strings.h"

namespace nimbrel::chart::argocd {

std::vector<std::string_view> SplitOn(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    // May equal the text's size, which substr accepts: "a," gives "a" and an empty part.
    start = end + 1;
  }
}

}  // namespace nimbrel::chart::argocd
