/*
 * Renders a cluster configuration and its chosen host ports as the YAML text k3d reads, with
 * K3sImage supplying the node image.
 */
#include "cluster/providers/k3d/k3d_config_file.h"

#include <algorithm>

#include <fmt/format.h>

#include "cluster/providers/k3d/k3d_manager.h"

namespace nimbrel::cluster {

std::string K3sImage(const ClusterConfig& config) {
  if (config.K8sVersion.empty()) return std::string(kDefaultK3sImage);
  return "rancher/k3s:" + config.K8sVersion;
}

std::string RenderK3dConfig(const ClusterConfig& config, const K3dHostPorts& ports) {
  constexpr int kServers = 1;
  // NodeCount counts agents only: 3 gives four nodes with the server, while 0 or a negative count
  // still gives one agent.
  const int agents = std::max(config.NodeCount, 1);
  // The placeholders are filled by position, so the arguments must keep the order of the text:
  // name, servers, agents, image, then the API, HTTP and HTTPS ports.
  return fmt::format(
      "apiVersion: k3d.io/v1alpha5\n"
      "kind: Simple\n"
      "metadata:\n"
      "  name: {}\n"
      "servers: {}\n"
      "agents: {}\n"
      "image: {}\n"
      "kubeAPI:\n"
      "  host: \"127.0.0.1\"\n"
      "  hostIP: \"127.0.0.1\"\n"
      "  hostPort: \"{}\"\n"
      "options:\n"
      "  k3s:\n"
      "    extraArgs:\n"
      "      - arg: --disable=traefik\n"
      "        nodeFilters:\n"
      "          - server:*\n"
      "      - arg: --kubelet-arg=eviction-hard=\n"
      "        nodeFilters:\n"
      "          - all\n"
      "      - arg: --kubelet-arg=eviction-soft=\n"
      "        nodeFilters:\n"
      "          - all\n"
      "ports:\n"
      "  - port: {}:80\n"
      "    nodeFilters:\n"
      "      - loadbalancer\n"
      "  - port: {}:443\n"
      "    nodeFilters:\n"
      "      - loadbalancer",
      config.Name, kServers, agents, K3sImage(config), ports.api, ports.http, ports.https);
}

}  // namespace nimbrel::cluster
