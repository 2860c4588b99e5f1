#pragma once
// The prompts on a real terminal: keys read in raw mode, drawn in place.

#include "shared/ui/prompter.h"

namespace nimbrel::shared::ui {

class TerminalPrompter : public Prompter {
 public:
  Result<bool> Confirm(const std::string& message, bool default_value) override;
  Result<Selection> Select(const std::string& label, const std::vector<std::string>& items,
                           bool searchable) override;
  Result<std::string> Input(const InputRequest& request) override;
};

}  // namespace nimbrel::shared::ui
