#include "shared/ui/logo.h"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "shared/ui/box.h"
#include "shared/ui/style.h"
#include "shared/ui/terminal.h"
#include "shared/ui/width.h"

namespace nimbrel::shared::ui {
namespace {

// "NIMBREL" in the ANSI Shadow block-letter style; every line is 56 columns.
constexpr std::array<std::string_view, 6> kLogoArt = {
    "███╗   ██╗██╗███╗   ███╗██████╗ ██████╗ ███████╗██╗     ",
    "████╗  ██║██║████╗ ████║██╔══██╗██╔══██╗██╔════╝██║     ",
    "██╔██╗ ██║██║██╔████╔██║██████╔╝██████╔╝█████╗  ██║     ",
    "██║╚██╗██║██║██║╚██╔╝██║██╔══██╗██╔══██╗██╔══╝  ██║     ",
    "██║ ╚████║██║██║ ╚═╝ ██║██████╔╝██║  ██║███████╗███████╗",
    "╚═╝  ╚═══╝╚═╝╚═╝     ╚═╝╚═════╝ ╚═╝  ╚═╝╚══════╝╚══════╝",
};

// The plain frame's rules are 82 columns wide inside; the art is centred in
// the 80 columns between the side bars and their spaces so the sides line up.
constexpr size_t kPlainArtWidth = 80;

std::string repeat(std::string_view unit, size_t count) {
  std::string out;
  out.reserve(unit.size() * count);
  for (size_t i = 0; i < count; ++i) out += unit;
  return out;
}

bool envIs(const char* name, std::string_view value) {
  const char* v = std::getenv(name);
  return v != nullptr && value == v;
}

bool envSetNonEmpty(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

void showFancyLogo() {
  SetDefaultBoxBorderStyle("1;36");
  std::string content = "\n";
  for (const auto line : kLogoArt) content += fmt::format(" {} \n", line);
  const std::string title = Sgr("1;96", " Nimbrel Platform Bootstrapper ");
  PrintBox(content, title);
  Println();
}

void showPlainLogo() {
  std::string out;
  const std::string separator = "┃" + repeat("─", 82) + "┃\n";
  // 24 + 33 (the title with its brackets) + 25 = the 82 columns of the rules below.
  out += "┏" + repeat("━", 24) + "┫ Nimbrel Platform Bootstrapper ┣" + repeat("━", 25) + "┓\n";
  out += separator;
  for (const auto line : kLogoArt) {
    const size_t width = DisplayWidth(line);
    const size_t left = (kPlainArtWidth - width) / 2;
    const std::string centred = std::string(left, ' ') + std::string(line) + std::string(kPlainArtWidth - width - left, ' ');
    out += fmt::format("{} {} {}\n", "┃", centred, "┃");
  }
  out += separator;
  out += "┗" + repeat("━", 82) + "┛\n";
  out += "\n";
  Print(out);
}

}  // namespace

bool IsTerminalEnvironment() {
  // A console, not merely a character device: /dev/null is one too.
  return isatty(STDOUT_FILENO) == 1;
}

void ShowLogo() { ShowLogoConditional(false); }

void ShowLogoWithContext(const Context& /*ctx*/) { ShowLogoConditional(false); }

void ShowLogoConditional(bool suppress) {
  if (suppress) return;
  bool fancy = false;
  if (envIs("NIMBREL_FANCY_LOGO", "true")) {
    fancy = true;
  } else if (envIs("NIMBREL_FANCY_LOGO", "false")) {
    fancy = false;
  } else {
    fancy = IsTerminalEnvironment() && Terminal::Get().ColorEnabled() && envSetNonEmpty("TERM") &&
            !envSetNonEmpty("NO_COLOR");
  }
  if (fancy) {
    showFancyLogo();
  } else {
    showPlainLogo();
  }
}

}  // namespace nimbrel::shared::ui
