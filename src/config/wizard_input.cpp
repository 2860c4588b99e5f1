#include "config/wizard_input.h"

#include <cctype>
#include <cstdlib>
#include <string_view>

#include "shared/ui/prompts.h"
#include "shared/text/strings.h"

namespace nimbrel::config {

namespace {

// What the prompts report for Ctrl+C.
constexpr std::string_view kInterrupted = "^C";

shared::Result<std::string> Ask(const std::string& prompt, const std::string& default_value, bool masked) {
  auto answer = shared::ui::CurrentPrompter().Input(shared::ui::InputRequest{prompt, default_value, {}, masked});
  if (!answer) {
    if (answer.error().message() == kInterrupted) std::exit(1);
    return shared::Fail(answer.error());
  }
  return std::string(shared::text::TrimSpace(*answer));
}

}  // namespace

shared::Result<std::string> AskText(const std::string& prompt, const std::string& default_value) {
  return Ask(prompt, default_value, false);
}

shared::Result<std::string> AskSecret(const std::string& prompt, const std::string& default_value) {
  return Ask(prompt, default_value, true);
}

}  // namespace nimbrel::config
