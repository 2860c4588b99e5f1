#include "dev/models/names.h"

#include <fmt/format.h>

#include "dev/models/dev_errors.h"
#include "shared/text/go_format.h"
#include "shared/text/utf8.h"

namespace nimbrel::dev {
namespace {

bool IsLowerAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

bool IsResourceName(std::string_view name) {
  if (name.empty() || name.size() > 63) return false;
  if (!IsLowerAlnum(name.front()) || !IsLowerAlnum(name.back())) return false;
  for (char c : name) {
    if (!IsLowerAlnum(c) && c != '-') return false;
  }
  return true;
}

shared::Status ValidateResourceName(std::string_view name, std::string_view what) {
  if (IsResourceName(name)) return shared::Ok();
  return shared::Fail(shared::Error::Typed(
      ErrInvalidName{},
      fmt::format("invalid {} {}: must be 1-63 lower-case letters, digits or '-', starting and ending "
                  "with a letter or digit",
                  what, shared::text::go_quote(name))));
}

std::string StripControl(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const size_t len = shared::text::DecodeUtf8(text, i, cp);
    if (len == 0) {  // not UTF-8: a lone byte might be read as an 8-bit control
      out.append("\xEF\xBF\xBD");
      ++i;
      continue;
    }
    if (cp == '\t') {
      out.push_back(' ');
    } else if (cp == '\n' || (cp >= 0x20 && cp != 0x7F && !(cp >= 0x80 && cp <= 0x9F))) {
      out.append(text.substr(i, len));
    }
    i += len;
  }
  return out;
}

}  // namespace nimbrel::dev
