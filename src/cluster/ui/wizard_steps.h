#pragma once
// The single questions of the cluster configuration wizard.

#include <string>

#include "cluster/models/cluster_config.h"
#include "shared/error/error.h"
#include "shared/ui/table.h"

namespace nimbrel::cluster::ui {

class WizardSteps {
 public:
  // "Cluster Name", checked with the cluster-name rules; returns it trimmed.
  shared::Result<std::string> PromptClusterName(const std::string& default_name) const;
  // "k3d" or "gke" (offered as coming soon).
  shared::Result<ClusterType> PromptClusterType() const;
  // "Number of Worker Nodes", a whole number from 1 to 10.
  shared::Result<int> PromptNodeCount(int default_count) const;
  shared::Result<std::string> PromptK8sVersion() const;
  // Shows the chosen settings; true for "Yes, create the cluster".
  shared::Result<bool> ConfirmConfiguration(const ClusterConfig& config) const;

 private:
  void renderConfigurationTable(const shared::ui::TableRows& rows) const;
};

// The answer checks of the text prompts, usable on their own.
shared::Status ValidateWizardClusterName(const std::string& answer);
shared::Status ValidateWizardNodeCount(const std::string& answer);

}  // namespace nimbrel::cluster::ui
