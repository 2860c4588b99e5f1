#pragma once
// The settings a cluster is created from.

#include <string>
#include <string_view>

#include "cluster/models/cluster_type.h"

namespace nimbrel::cluster {

// The defaults every creation path starts from (the bootstrap command too).
inline constexpr std::string_view kDefaultClusterName = "nimbrel-dev";
inline constexpr int kDefaultNodeCount = 3;
// More agents than this is a typing slip, not a local cluster: each one is a
// container running k3s.
inline constexpr int kMaxNodeCount = 99;
// The refusal of a count above it, in the words of every range check.
inline std::string NodeCountRangeMessage() {
  return "node count must be between 1 and " + std::to_string(kMaxNodeCount);
}

struct ClusterConfig {
  std::string Name;        // the kube context becomes k3d-<Name>
  ClusterType Type;        // "k3d"
  int NodeCount = 0;       // worker (agent) nodes; 1 to kMaxNodeCount to be valid
  std::string K8sVersion;  // k3s image tag ("v1.31.5-k3s1", "latest"); empty = default image
};

}  // namespace nimbrel::cluster
