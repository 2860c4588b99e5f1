/*
 * Gets the settings for a new cluster from a two-entry menu: the first entry returns fixed
 * defaults at once, the second runs the wizard. Both paths start from the same name, type, node
 * count and version. A failed menu or wizard prompt comes back as the error.
 */
#include "cluster/ui/configuration_handler.h"

#include "cluster/ui/config_wizard.h"
#include "shared/ui/prompter.h"
#include "shared/ui/terminal.h"

namespace nimbrel::cluster::ui {

namespace sui = shared::ui;

namespace {

// The dialogue pins the image tag "latest"; the flag-driven paths leave the
// version empty and get the provider's default image instead.
constexpr std::string_view kDialogueVersion = "latest";

}  // namespace

shared::Result<ClusterConfig> ConfigurationHandler::GetClusterConfig(const std::string& name) const {
  auto mode = showCreationModeSelection();
  if (!mode) return shared::Fail(mode.error());
  // Index 0 is the first entry in the list given to Select, so the order there and this test must
  // change together.
  if (*mode == 0) return getQuickConfig(name);
  return getWizardConfig(name);
}

shared::Result<int> ConfigurationHandler::showCreationModeSelection() const {
  sui::Info("How would you like to create your cluster?");
  sui::Println();
  auto chosen = sui::CurrentPrompter().Select("Creation Mode", {"Default configuration", "Interactive configuration"},
                                              /*searchable=*/false);
  if (!chosen) return shared::Fail(chosen.error());
  return chosen->index;
}

ClusterConfig ConfigurationHandler::getQuickConfig(const std::string& name) const {
  // An empty name falls back to the default; the values follow ClusterConfig's order of name,
  // type, node count, version.
  return ClusterConfig{name.empty() ? std::string(kDefaultClusterName) : name, std::string(ClusterTypeK3d),
                       kDefaultNodeCount, std::string(kDialogueVersion)};
}

shared::Result<ClusterConfig> ConfigurationHandler::getWizardConfig(const std::string& name) const {
  ConfigWizard wizard = NewConfigWizard();
  wizard.SetDefaults(name.empty() ? std::string(kDefaultClusterName) : name, std::string(ClusterTypeK3d),
                     kDefaultNodeCount, std::string(kDialogueVersion));
  return wizard.Run();
}

}  // namespace nimbrel::cluster::ui
