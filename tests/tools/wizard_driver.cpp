// Test-only: runs the configuration wizard in the current directory through
// the real terminal prompts, so end-to-end tests can drive it in a
// pseudo-terminal until the chart installation calls it.
//
//   wizard_driver            full run (deployment mode asked)
//   wizard_driver <mode>     ConfigureHelmValuesWithMode(<mode>)

#include <iostream>
#include <string>

#include "config/configuration_wizard.h"
#include "shared/ui/terminal.h"

int main(int argc, char** argv) {
  using nimbrel::config::DeploymentMode;
  auto wizard = nimbrel::config::NewConfigurationWizard();
  auto result = argc > 1 ? wizard.ConfigureHelmValuesWithMode(DeploymentMode{argv[1]}) : wizard.ConfigureHelmValues();
  if (!result) {
    std::cerr << "Error: " << result.error().message() << "\n";
    return 1;
  }
  std::string sections;
  for (const auto& s : result->ModifiedSections) sections += (sections.empty() ? "" : ",") + s;
  nimbrel::shared::ui::Println("WIZARD DONE " + result->TempHelmValuesPath + " mode=" +
                               (result->DeploymentMode ? result->DeploymentMode->value : "") +
                               " sections=" + sections);
  return 0;
}
