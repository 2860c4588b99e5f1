#pragma once
// Wizard step: which branch of the OSS-tenant chart repository to install,
// and the branch dialogue the SaaS step asks twice with its own texts.

#include <memory>
#include <string>

#include "config/chart_configuration.h"
#include "config/helm_values_modifier.h"
#include "shared/error/error.h"

namespace nimbrel::config {

// The entries of the branch list, by position.
enum class BranchChoice : int { kKeep = 0, kCustom = 1 };

// The texts of one branch dialogue.
struct BranchDialogue {
  std::string Title;         // "<Title> Repository Branch Configuration (current: <branch>)"
  std::string Label;         // the list's label
  std::string InputPrompt;   // the prompt for a typed branch
  std::string ErrorPrefix;   // put in front of "branch choice failed" / "branch input failed"
};

// "Keep '<current>' branch" or a typed branch name; the answer is returned
// even when it equals the current branch.
shared::Result<std::string> AskBranch(const std::string& current, const BranchDialogue& dialogue);

class BranchConfigurator {
 public:
  explicit BranchConfigurator(std::shared_ptr<const HelmValuesModifier> modifier) : modifier_(std::move(modifier)) {}
  // Records a branch only when the user typed one that differs from the
  // file's. Asks nothing in the SaaS modes, whose OSS branch the SaaS step asks.
  shared::Status Configure(ChartConfiguration& configuration) const;

 private:
  std::shared_ptr<const HelmValuesModifier> modifier_;
};

BranchConfigurator NewBranchConfigurator(std::shared_ptr<const HelmValuesModifier> modifier);

}  // namespace nimbrel::config
