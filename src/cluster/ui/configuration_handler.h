#pragma once
// How `cluster create` gets its settings without --skip-wizard: quick
// defaults or the wizard, chosen from a short menu.

#include <string>
#include <string_view>

#include "cluster/models/cluster_config.h"
#include "shared/error/error.h"

namespace nimbrel::cluster::ui {

class ConfigurationHandler {
 public:
  // `name` may be empty (the default name is then "nimbrel-dev").
  shared::Result<ClusterConfig> GetClusterConfig(const std::string& name) const;

 private:
  // 0 for quick defaults, 1 for the wizard.
  shared::Result<int> showCreationModeSelection() const;
  ClusterConfig getQuickConfig(const std::string& name) const;
  shared::Result<ClusterConfig> getWizardConfig(const std::string& name) const;
};

using cluster::kDefaultClusterName;
using cluster::kDefaultNodeCount;

}  // namespace nimbrel::cluster::ui
