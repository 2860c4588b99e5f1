#include "config/branch_configurator.h"

#include <fmt/format.h>

#include "config/wizard_input.h"
#include "shared/ui/prompts.h"
#include "shared/ui/terminal.h"

namespace nimbrel::config {

using shared::Fail;
using shared::Wrap;

BranchConfigurator NewBranchConfigurator(std::shared_ptr<const HelmValuesModifier> modifier) {
  return BranchConfigurator(std::move(modifier));
}

shared::Status BranchConfigurator::Configure(ChartConfiguration& configuration) const {
  if (configuration.DeploymentMode && IsSaaSMode(*configuration.DeploymentMode)) return shared::Ok();

  std::string current = modifier_->GetCurrentOSSBranch(configuration.ExistingValues);
  shared::ui::Info(fmt::format("OSS Repository Branch Configuration (current: {})", current));
  auto choice = shared::ui::SelectFromList(
      "OSS repository branch", {fmt::format("Keep '{}' branch", current), "Specify custom branch"});
  if (!choice) return Fail(Wrap("branch choice failed", choice.error()));
  if (choice->item.find("custom") == std::string::npos) return shared::Ok();

  auto branch = AskText("Enter OSS Git branch name", current);
  if (!branch) return Fail(Wrap("branch input failed", branch.error()));
  if (*branch != current) {
    configuration.Branch = *branch;
    configuration.ModifiedSections.emplace_back("branch");
  }
  return shared::Ok();
}

}  // namespace nimbrel::config
