#include "config/wizard_input.h"

#include <cctype>
#include <cstdlib>
#include <string_view>

#include "shared/ui/prompts.h"

namespace nimbrel::config {

namespace {

// What the prompts report for Ctrl+C.
constexpr std::string_view kInterrupted = "^C";

std::string Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0) text.remove_suffix(1);
  return std::string(text);
}

shared::Result<std::string> Ask(const std::string& prompt, const std::string& default_value, bool masked) {
  auto answer = shared::ui::CurrentPrompter().Input(shared::ui::InputRequest{prompt, default_value, {}, masked});
  if (!answer) {
    if (answer.error().message() == kInterrupted) std::exit(1);
    return shared::Fail(answer.error());
  }
  return Trim(*answer);
}

}  // namespace

shared::Result<std::string> AskText(const std::string& prompt, const std::string& default_value) {
  return Ask(prompt, default_value, false);
}

shared::Result<std::string> AskSecret(const std::string& prompt, const std::string& default_value) {
  return Ask(prompt, default_value, true);
}

}  // namespace nimbrel::config
