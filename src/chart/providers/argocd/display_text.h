#pragma once
// Text that other programs print is data: before it reaches the terminal,
// control characters (escape sequences included) are removed.

#include <string>
#include <string_view>

namespace nimbrel::chart::argocd {

// Without C0 and C1 control characters and DEL; tabs are kept only when
// `keep_tabs`. Bytes that are not valid UTF-8 become U+FFFD.
std::string StripControlCharacters(std::string_view text, bool keep_tabs = false);

}  // namespace nimbrel::chart::argocd
