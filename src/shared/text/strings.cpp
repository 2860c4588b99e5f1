/*
 * Trims, splits and lower-cases text by ASCII rules, whatever the locale. Trimmed texts and lines
 * are views into the caller's buffer, which must outlive them.
 */
#include "shared/text/strings.h"

#include <algorithm>

namespace nimbrel::shared::text {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::string_view TrimSpace(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> NonBlankLines(std::string_view output) {
  std::vector<std::string_view> lines;
  while (!output.empty()) {
    const size_t end = output.find('\n');
    // With no newline left, `end` is npos and substr takes the whole rest, so an unterminated last
    // line counts too.
    if (const std::string_view line = TrimSpace(output.substr(0, end)); !line.empty()) lines.push_back(line);
    // Needed before the next step: npos + 1 wraps to 0, and nothing would be removed.
    if (end == std::string_view::npos) break;
    output.remove_prefix(end + 1);
  }
  return lines;
}

std::string ToLower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return out;
}

}  // namespace nimbrel::shared::text
