/*
 * Checks both name forms with one routine; the two public functions differ only in the length
 * limit and the punctuation allowed inside.
 */
#include "shared/text/dns_names.h"

#include <algorithm>

namespace nimbrel::shared::text {
namespace {

bool isLowerAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool isName(std::string_view name, std::size_t max_length, std::string_view inner) {
  if (name.empty() || name.size() > max_length) return false;
  // front() and back() need the non-empty check above. Names such as "-a" and "a." stop here.
  if (!isLowerAlnum(name.front()) || !isLowerAlnum(name.back())) return false;
  return std::all_of(name.begin(), name.end(),
                     [&](char c) { return isLowerAlnum(c) || inner.find(c) != std::string_view::npos; });
}

}  // namespace

bool IsDnsLabel(std::string_view name) { return isName(name, 63, "-"); }

bool IsDnsSubdomain(std::string_view name) { return isName(name, 253, "-."); }

}  // namespace nimbrel::shared::text
