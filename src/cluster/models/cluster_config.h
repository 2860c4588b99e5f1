#pragma once
// The settings a cluster is created from.

#include <string>

#include "cluster/models/cluster_type.h"

namespace nimbrel::cluster {

struct ClusterConfig {
  std::string Name;        // the kube context becomes k3d-<Name>
  ClusterType Type;        // "k3d"
  int NodeCount = 0;       // worker (agent) nodes; at least 1 to be valid
  std::string K8sVersion;  // k3s image tag ("v1.31.5-k3s1", "latest"); empty = default image
};

}  // namespace nimbrel::cluster
