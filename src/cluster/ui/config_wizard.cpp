/*
 * Asks for name, type, node count and version in turn and repeats the round until the user
 * confirms. Each answer goes into config_ at once, so a declined round offers the entered name and
 * node count again: 5 nodes entered, then declined, makes 5 the next default.
 */
#include "cluster/ui/config_wizard.h"

#include "cluster/ui/wizard_steps.h"
#include "shared/ui/terminal.h"

namespace nimbrel::cluster::ui {

namespace sui = shared::ui;

// Call before Run. Only the name and node count reach a prompt as defaults; the type and version
// are replaced by the answers.
void ConfigWizard::SetDefaults(std::string name, ClusterType type, int node_count, std::string version) {
  config_ = ClusterConfig{std::move(name), std::move(type), node_count, std::move(version)};
}

shared::Result<ClusterConfig> ConfigWizard::Run() {
  const WizardSteps steps;
  for (;;) {
    sui::Info("Cluster Configuration Wizard");
    sui::Info("Configure your new Kubernetes cluster step by step");
    sui::Println();

    auto name = steps.PromptClusterName(config_.Name);
    if (!name) return shared::Fail(name.error());
    config_.Name = *name;

    auto type = steps.PromptClusterType();
    if (!type) return shared::Fail(type.error());
    config_.Type = *type;

    auto nodes = steps.PromptNodeCount(config_.NodeCount);
    if (!nodes) return shared::Fail(nodes.error());
    config_.NodeCount = *nodes;

    auto version = steps.PromptK8sVersion();
    if (!version) return shared::Fail(version.error());
    config_.K8sVersion = *version;

    auto confirmed = steps.ConfirmConfiguration(config_);
    if (!confirmed) return shared::Fail(confirmed.error());
    if (*confirmed) return config_;
  }
}

}  // namespace nimbrel::cluster::ui
