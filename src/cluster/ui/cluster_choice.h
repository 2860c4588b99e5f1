#pragma once
// Choosing a cluster from the list the commands read, by name argument or
// through the shared select list.

#include <string>
#include <vector>

#include "cluster/models/cluster_info.h"
#include "shared/error/error.h"

namespace nimbrel::cluster::ui {

// The first command argument, trimmed, when it names a listed cluster:
// "cluster name cannot be empty" for blanks, the cluster-name rule's error
// for a name that breaks it, ErrClusterNotFound ("cluster '%s' not found")
// when no cluster has exactly this name. Further arguments are ignored.
shared::Result<std::string> ChooseByArgument(const std::vector<ClusterInfo>& clusters,
                                             const std::vector<std::string>& args);

// The cluster names offered in the shared select list under `prompt`; an
// empty list warns "No clusters found" and gives an empty name. A prompt
// failure is returned unchanged.
shared::Result<std::string> SelectClusterByName(const std::vector<ClusterInfo>& clusters,
                                                const std::string& prompt);

}  // namespace nimbrel::cluster::ui
