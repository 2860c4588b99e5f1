/*
 * Turns the screens' questions into calls on the current prompter, which is looked up anew for
 * each question, and builds the validators handed along with them. The validators own their field
 * name, so they stay usable after the call that made them. ParseIntInRange holds the number rule;
 * ValidateIntRange wraps it and passes on just the error.
 */
#include "shared/ui/prompts.h"

#include <fmt/format.h>

#include <cctype>
#include <charconv>

#include "shared/ui/style.h"
#include "shared/text/strings.h"

namespace nimbrel::shared::ui {

Result<bool> ConfirmActionInteractive(const std::string& message, bool default_value) {
  return CurrentPrompter().Confirm(message, default_value);
}

Result<bool> ConfirmDeletion(const std::string& resource_type, const std::string& resource_name) {
  return ConfirmActionInteractive(
      fmt::format("Are you sure you want to delete {} '{}'?", resource_type, Cyan(resource_name)), false);
}

Result<Selection> SelectFromList(const std::string& label, const std::vector<std::string>& items) {
  return CurrentPrompter().Select(label, items, false);
}

Result<Selection> SelectFromListWithSearch(const std::string& label, const std::vector<std::string>& items) {
  return CurrentPrompter().Select(label, items, true);
}

Result<std::string> GetInput(const std::string& label, const std::string& default_value, Validator validate) {
  return CurrentPrompter().Input(InputRequest{label, default_value, std::move(validate), false});
}

Result<std::string> GetMaskedInput(const std::string& label, Validator validate) {
  return CurrentPrompter().Input(InputRequest{label, {}, std::move(validate), true});
}

Validator ValidateNonEmpty(std::string field_name) {
  return [field_name = std::move(field_name)](const std::string& input) -> Status {
    // Input that trims to nothing is refused, but the check leaves the answer itself untrimmed.
    if (text::TrimSpace(input).empty()) return Fail(fmt::format("{} cannot be empty", field_name));
    return Ok();
  };
}

Result<int> ParseIntInRange(const std::string& field_name, const std::string& input, int min, int max) {
  // A plain decimal integer: optional sign, digits, nothing else.
  std::string_view text = input;
  // from_chars takes a leading minus but not a plus, so one plus is dropped first: "+7" is read as
  // "7", and a lone "+" becomes empty and fails below.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int value = 0;
  // Parsing stops at the first character that does not fit, so "12a" yields 12 with end at the
  // 'a'; comparing end with the end of the text is what rejects it.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    // Too large for an int is still a number, just out of range.
    if (error == std::errc::result_out_of_range && end == text.data() + text.size()) {
      return Fail(fmt::format("{} must be between {} and {}", field_name, min, max));
    }
    return Fail(fmt::format("please enter a valid number for {}", field_name));
  }
  if (value < min || value > max) return Fail(fmt::format("{} must be between {} and {}", field_name, min, max));
  return value;
}

Validator ValidateIntRange(std::string field_name, int min, int max) {
  return [field_name = std::move(field_name), min, max](const std::string& input) -> Status {
    if (auto value = ParseIntInRange(field_name, input, min, max); !value) return Fail(value.error());
    return Ok();
  };
}

}  // namespace nimbrel::shared::ui
