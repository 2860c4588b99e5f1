/*
 * Both public functions share one helper and differ only in its masking flag; it asks the current
 * prompter, then returns a trimmed answer or a failure.
 */
#include "config/wizard_input.h"

#include "shared/error/outcome.h"
#include "shared/text/strings.h"
#include "shared/ui/prompts.h"

namespace nimbrel::config {

namespace {

shared::Result<std::string> Ask(const std::string& prompt, const std::string& default_value, bool masked) {
  auto answer = shared::ui::CurrentPrompter().Input(shared::ui::InputRequest{prompt, default_value, {}, masked});
  if (!answer) {
    // Ctrl+C ends the whole command, silently: nothing has been written yet.
    if (shared::IsInterrupted(answer.error())) return shared::Fail(shared::Reported(1, answer.error()));
    // Other errors pass up unchanged, not marked as reported.
    return shared::Fail(answer.error());
  }
  // Secrets are trimmed too; an answer of only spaces succeeds as an empty string.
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
