#pragma once
// The k3d "Simple" configuration (schema v1alpha5) this system creates
// clusters from.

#include <string>

#include "cluster/models/cluster_config.h"

namespace nimbrel::cluster {

struct K3dHostPorts {
  int api = 0;
  int http = 0;
  int https = 0;
};

// "rancher/k3s:v1.31.5-k3s1" for an empty version, else "rancher/k3s:<version>".
std::string K3sImage(const ClusterConfig& config);

// The file content: one server, max(NodeCount, 1) agents, no Traefik, empty
// kubelet eviction thresholds, the API on 127.0.0.1 and the load balancer's
// 80/443 on the given host ports. No line feed after the last line.
std::string RenderK3dConfig(const ClusterConfig& config, const K3dHostPorts& ports);

}  // namespace nimbrel::cluster
