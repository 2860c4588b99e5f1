#pragma once
// The JSON that `k3d cluster list --output json` prints, read strictly:
// a missing or null key is empty, a value of the wrong type or a creation
// time that is not RFC 3339 makes the whole listing unreadable.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cluster/models/cluster_info.h"
#include "cluster/models/timestamp.h"
#include "shared/error/error.h"

namespace nimbrel::cluster {

// One host binding of a published container port.
struct K3dPortMapping {
  std::string ContainerPort;  // "80/tcp" or "80", as k3d keys it
  std::string HostIp;
  std::string HostPort;  // decimal text
};

struct K3dNode {
  std::string Name;
  std::string Role;  // "server", "agent", "loadbalancer", ...
  Timestamp Created = ZeroTimestamp();
  // Of the runtime labels, the two read: kK3dAPIPortLabel and
  // kK3dAPIHostLabel ("" when absent or null).
  std::string APIPortLabel;
  std::string APIHostLabel;
  std::vector<K3dPortMapping> PortMappings;  // every binding, in k3d's order
};

struct K3dClusterInfo {
  std::string Name;
  int ServersCount = 0;
  int ServersRunning = 0;
  int AgentsCount = 0;
  int AgentsRunning = 0;
  std::string Image;
  std::vector<K3dNode> Nodes;
};

inline constexpr std::string_view kK3dAPIPortLabel = "k3d.server.api.port";
inline constexpr std::string_view kK3dAPIHostLabel = "k3d.server.api.host";

// The listing; the literal null is an empty listing, empty text is an error.
shared::Result<std::vector<K3dClusterInfo>> ParseK3dClusterList(std::string_view json);

// One ClusterInfo per listed cluster, in k3d's order.
ClusterInfo ToClusterInfo(const K3dClusterInfo& cluster);
std::vector<ClusterInfo> ToClusterInfos(const std::vector<K3dClusterInfo>& clusters);

// Host ports claimed by the servers and load balancers of the listed
// clusters: API port labels and published host ports.
std::set<int> ClaimedHostPorts(const std::vector<K3dClusterInfo>& clusters);

}  // namespace nimbrel::cluster
