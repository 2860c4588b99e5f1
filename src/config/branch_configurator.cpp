/*
 * Asks which Git branch to install from and records the answer in the configuration when it
 * differs. The dialogue takes its texts from the caller, so other steps can ask it too; only
 * Configure changes the configuration.
 */
#include "config/branch_configurator.h"

#include <fmt/format.h>

#include "config/wizard_input.h"
#include "shared/text/sanitize.h"
#include "shared/ui/prompts.h"
#include "shared/ui/terminal.h"

namespace nimbrel::config {

using shared::Fail;
using shared::Wrap;

shared::Result<std::string> AskBranch(const std::string& current, const BranchDialogue& dialogue) {
  // The current branch comes from the values file: shown, it is outside text.
  const std::string shown = shared::text::ForCell(current);
  shared::ui::Info(fmt::format("{} Repository Branch Configuration (current: {})", dialogue.Title, shown));
  auto choice =
      shared::ui::SelectFromList(dialogue.Label, {fmt::format("Keep '{}' branch", shown), "Specify custom branch"});
  if (!choice) return Fail(Wrap(fmt::format("{}branch choice failed", dialogue.ErrorPrefix), choice.error()));
  // The list order must match BranchChoice: index 0 keeps, index 1 asks for a name. Keeping
  // returns the raw value, not the cell text made for display.
  if (choice->index != static_cast<int>(BranchChoice::kCustom)) return current;
  auto branch = AskText(dialogue.InputPrompt, current);
  if (!branch) return Fail(Wrap(fmt::format("{}branch input failed", dialogue.ErrorPrefix), branch.error()));
  return branch;
}

BranchConfigurator NewBranchConfigurator(std::shared_ptr<const HelmValuesModifier> modifier) {
  return BranchConfigurator(std::move(modifier));
}

shared::Status BranchConfigurator::Configure(ChartConfiguration& configuration) const {
  if (configuration.DeploymentMode && IsSaaSMode(*configuration.DeploymentMode)) return shared::Ok();

  std::string current = modifier_->GetCurrentOSSBranch(configuration.ExistingValues);
  auto branch = AskBranch(current, {"OSS", "OSS repository branch", "Enter OSS Git branch name", ""});
  if (!branch) return Fail(branch.error());
  // With "main" in the file, typing "main" leaves both fields untouched; typing "dev" sets Branch
  // and adds "branch" to the modified sections.
  if (*branch != current) {
    configuration.Branch = *branch;
    configuration.ModifiedSections.emplace_back("branch");
  }
  return shared::Ok();
}

}  // namespace nimbrel::config
