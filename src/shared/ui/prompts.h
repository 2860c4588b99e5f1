#pragma once
// The prompt functions the screens call, and their validators.

#include <string>
#include <utility>
#include <vector>

#include "shared/ui/prompter.h"

namespace nimbrel::shared::ui {

Result<bool> ConfirmActionInteractive(const std::string& message, bool default_value);
// "Are you sure you want to delete <type> '<name in cyan>'?", default no.
Result<bool> ConfirmDeletion(const std::string& resource_type, const std::string& resource_name);
Result<Selection> SelectFromList(const std::string& label, const std::vector<std::string>& items);
Result<Selection> SelectFromListWithSearch(const std::string& label, const std::vector<std::string>& items);
Result<std::string> GetInput(const std::string& label, const std::string& default_value, Validator validate);
Result<std::string> GetMaskedInput(const std::string& label, Validator validate);

Validator ValidateNonEmpty(std::string field_name);
Validator ValidateIntRange(std::string field_name, int min, int max);
// The number ValidateIntRange accepts, or the error it shows: the prompt's
// caller converts the answer with the same rule the prompt checked it with.
Result<int> ParseIntInRange(const std::string& field_name, const std::string& input, int min, int max);

}  // namespace nimbrel::shared::ui
