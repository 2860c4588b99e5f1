#pragma once
// Text styles. Each returns the text wrapped in SGR codes when colour output
// is on (see Terminal::ColorEnabled) and the text unchanged otherwise.

#include <string>
#include <string_view>

namespace nimbrel::shared::ui {

std::string Cyan(std::string_view text);
std::string LightCyan(std::string_view text);  // bright cyan (96)
std::string Green(std::string_view text);
std::string Yellow(std::string_view text);
std::string Red(std::string_view text);
std::string Gray(std::string_view text);
std::string White(std::string_view text);
std::string Bold(std::string_view text);
std::string BoldCyan(std::string_view text);
std::string BoldGreen(std::string_view text);

// Raw SGR wrapper: "\x1b[" codes "m" text "\x1b[0m" when colour is on.
std::string Sgr(std::string_view codes, std::string_view text);

// The text with every ANSI escape sequence removed.
std::string StripAnsi(std::string_view text);

}  // namespace nimbrel::shared::ui
