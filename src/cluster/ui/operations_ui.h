#pragma once
// The screens around one cluster operation: choosing the cluster,
// confirming, and the start, success and error lines; plus the summary
// shown before creation.

#include <string>
#include <vector>

#include "cluster/cleanup/teardown_check.h"
#include "cluster/models/cluster_config.h"
#include "cluster/models/cluster_info.h"
#include "shared/error/error.h"

namespace nimbrel::cluster::ui {

class OperationsUI {
 public:
  // With an argument: that cluster (it must exist). Without: the shared
  // select list, or the no-resources screen when there are no clusters.
  // An empty name means nothing was chosen.
  shared::Result<std::string> SelectClusterForOperation(const std::vector<ClusterInfo>& clusters,
                                                        const std::vector<std::string>& args,
                                                        const std::string& operation) const;
  // As above, then the deletion question unless `force`.
  shared::Result<std::string> SelectClusterForDelete(const std::vector<ClusterInfo>& clusters,
                                                     const std::vector<std::string>& args, bool force) const;
  // As above, then always a question: `force` asks about aggressive cleanup.
  shared::Result<std::string> SelectClusterForCleanup(const std::vector<ClusterInfo>& clusters,
                                                      const std::vector<std::string>& args, bool force) const;

  void ShowOperationStart(const std::string& operation, const std::string& name) const;
  void ShowOperationSuccess(const std::string& operation, const std::string& name) const;
  void ShowOperationError(const std::string& operation, const std::string& name, const shared::Error& err) const;
  // Warnings naming what a deletion left behind, each with the command that
  // removes it, and what could not be checked.
  void ShowLeftovers(const std::string& name, const TeardownCheck& check) const;
  void ShowConfigurationSummary(const ClusterConfig& config, bool dry_run, bool skip_wizard) const;
  void ShowNoResourcesMessage(const std::string& resource_type, const std::string& operation) const;

 private:
  // The name from the argument or the select list, before any question.
  shared::Result<std::string> chooseCluster(const std::vector<ClusterInfo>& clusters,
                                            const std::vector<std::string>& args,
                                            const std::string& operation) const;
  shared::Result<bool> confirmCleanup(const std::string& name, bool force) const;
  shared::Result<bool> confirmDeletion(const std::string& name) const;
};

}  // namespace nimbrel::cluster::ui
