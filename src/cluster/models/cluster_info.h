#pragma once
// An existing cluster as a provider describes it.

#include <string>
#include <vector>

#include "cluster/models/cluster_type.h"
#include "cluster/models/timestamp.h"

namespace nimbrel::cluster {

struct NodeInfo {
  std::string Name;
  std::string Status;
  std::string Role;
};

struct ClusterInfo {
  std::string Name;
  ClusterType Type;
  std::string Status;      // running servers "/" servers, e.g. "1/1"
  int NodeCount = 0;       // servers plus agents
  std::string K8sVersion;  // left empty by the k3d provider
  Timestamp CreatedAt = ZeroTimestamp();  // earliest server creation; zero when unknown
  std::vector<NodeInfo> Nodes;            // left empty by the k3d provider
  // Host port the Kubernetes API is published on (the server's
  // "k3d.server.api.port" label); 0 when unknown.
  int APIPort = 0;
};

}  // namespace nimbrel::cluster
