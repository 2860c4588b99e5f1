#pragma once
// The settings a cluster is created from.

#include <string>
#include <string_view>

#include "cluster/models/cluster_type.h"

namespace nimbrel::cluster {

// The defaults every creation path starts from (the bootstrap command too).
inline constexpr std::string_view kDefaultClusterName = "nimbrel-dev";
inline constexpr int kDefaultNodeCount = 3;

struct ClusterConfig {
  std::string Name;        // the kube context becomes k3d-<Name>
  ClusterType Type;        // "k3d"
  int NodeCount = 0;       // worker (agent) nodes; at least 1 to be valid
  std::string K8sVersion;  // k3s image tag ("v1.31.5-k3s1", "latest"); empty = default image
};

}  // namespace nimbrel::cluster
