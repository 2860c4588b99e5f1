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
  // The host it is published on (the "k3d.server.api.host" label); empty when unknown.
  std::string APIHost;
  // Node counts behind Status and NodeCount.
  int ServersRunning = 0;
  int ServersCount = 0;
  int AgentsRunning = 0;
  int AgentsCount = 0;
  // Host ports the load balancer publishes for its ports 80 and 443; 0 when unknown.
  int HTTPPort = 0;
  int HTTPSPort = 0;
};

}  // namespace nimbrel::cluster
