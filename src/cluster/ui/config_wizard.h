#pragma once
// The step-by-step creation dialogue. Going back starts it again with the
// name and node count just entered as the new defaults.

#include <string>

#include "cluster/models/cluster_config.h"
#include "shared/error/error.h"

namespace nimbrel::cluster::ui {

class ConfigWizard {
 public:
  void SetDefaults(std::string name, ClusterType type, int node_count, std::string version);
  // Asks until the user confirms; any prompt failure ends it with that failure.
  shared::Result<ClusterConfig> Run();

  [[nodiscard]] const ClusterConfig& config() const { return config_; }

 private:
  ClusterConfig config_;
};

inline ConfigWizard NewConfigWizard() { return ConfigWizard(); }

}  // namespace nimbrel::cluster::ui
