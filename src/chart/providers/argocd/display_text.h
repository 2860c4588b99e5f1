#pragma once
// Text that other programs print is data: decisions are made on it as it was
// printed, and only what reaches the terminal is cleaned. Control characters
// (escape sequences included) are removed and the text is cut to a width
// that keeps one hostile name or log line from flooding the screen.

#include <cstddef>
#include <string>
#include <string_view>

namespace nimbrel::chart::argocd {

// Widest a name, status, event or log line is shown.
inline constexpr size_t kShownColumns = 200;

// `text` without C0 and C1 control characters and DEL, each tab as one space
// (the width tables count a tab as nothing), bytes that are not valid UTF-8
// as U+FFFD, cut to kShownColumns with "…" where it was cut.
std::string ForDisplay(std::string_view text);

}  // namespace nimbrel::chart::argocd
