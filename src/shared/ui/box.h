#pragma once

#include <string>
#include <string_view>

namespace nimbrel::shared::ui {

// The default box: corners ┌ ┐ └ ┘, rules ─, sides |, one space of padding
// left and right, width from the widest line's display width; a title (may be
// styled) centred in the top rule, the odd dash on its right, the box widened
// when the title needs it. No final newline (PrintBox adds it).
std::string RenderBox(std::string_view content, std::string_view title = {});
void PrintBox(std::string_view content, std::string_view title = {});

// The border style boxes use from now on (the fancy logo makes it bold cyan).
// `codes` are SGR codes, e.g. "1;36"; empty = unstyled.
void SetDefaultBoxBorderStyle(std::string codes);

}  // namespace nimbrel::shared::ui
