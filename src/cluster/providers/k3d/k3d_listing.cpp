#include "cluster/providers/k3d/k3d_listing.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "shared/json/parse.h"
#include "shared/json/strict_reader.h"

namespace nimbrel::cluster {
namespace {

using nlohmann::json;

// Reading stops at the first error; `where` names the value for the message.
class Reader : public shared::json::StrictReader {
 public:
  // A count of nodes: an integer from 0 up.
  void Count(const json& object, const char* key, const std::string& where, int& out) {
    Integer(object, key, where, out);
    if (!error && out < 0) Range(where + "." + key, std::to_string(out));
  }

  void Time(const json& object, const char* key, const std::string& where, Timestamp& out) {
    std::string text;
    Text(object, key, where, text);
    if (error || Field(object, key) == nullptr) return;
    auto parsed = ParseRFC3339(text);
    if (!parsed) {
      error = shared::Error::Wrapping(fmt::format("{}.{}: {}", where, key, parsed.error().message()), parsed.error());
      return;
    }
    out = *parsed;
  }

  void Labels(const json& object, const char* key, const std::string& where,
              std::map<std::string, std::string>& out) {
    const json* value = Field(object, key);
    if (value == nullptr) return;
    const std::string at = where + "." + key;
    if (!value->is_object()) return Fail(at, "an object", *value);
    for (const auto& [label, text] : value->items()) {
      if (text.is_null()) {
        out[label];
      } else if (text.is_string()) {
        out[label] = text.get_ref<const std::string&>();
      } else {
        return Fail(fmt::format("{}[{}]", at, label), "a string", text);
      }
    }
  }

  void Ports(const json& object, const char* key, const std::string& where,
             std::map<std::string, std::vector<K3dPortMapping>>& out) {
    const json* value = Field(object, key);
    if (value == nullptr) return;
    const std::string at = where + "." + key;
    if (!value->is_object()) return Fail(at, "an object", *value);
    for (const auto& [port, bindings] : value->items()) {
      auto& list = out[port];
      if (bindings.is_null()) continue;
      const std::string port_at = fmt::format("{}[{}]", at, port);
      if (!bindings.is_array()) return Fail(port_at, "an array", bindings);
      for (std::size_t i = 0; i < bindings.size() && !error; ++i) {
        const json& binding = bindings[i];
        K3dPortMapping& mapping = list.emplace_back();
        if (binding.is_null()) continue;
        const std::string binding_at = fmt::format("{}[{}]", port_at, i);
        if (!binding.is_object()) return Fail(binding_at, "an object", binding);
        Text(binding, "HostIp", binding_at, mapping.HostIp);
        Text(binding, "HostPort", binding_at, mapping.HostPort);
      }
    }
  }

  void Node(const json& value, const std::string& at, K3dNode& node) {
    if (value.is_null()) return;
    if (!value.is_object()) return Fail(at, "an object", value);
    Text(value, "name", at, node.Name);
    Text(value, "role", at, node.Role);
    Time(value, "created", at, node.Created);
    Labels(value, "runtimeLabels", at, node.RuntimeLabels);
    Ports(value, "portMappings", at, node.PortMappings);
  }

  void Cluster(const json& value, const std::string& at, K3dClusterInfo& cluster) {
    if (value.is_null()) return;
    if (!value.is_object()) return Fail(at, "an object", value);
    Text(value, "name", at, cluster.Name);
    Count(value, "serversCount", at, cluster.ServersCount);
    Count(value, "serversRunning", at, cluster.ServersRunning);
    Count(value, "agentsCount", at, cluster.AgentsCount);
    Count(value, "agentsRunning", at, cluster.AgentsRunning);
    Text(value, "image", at, cluster.Image);
    const json* nodes = Field(value, "nodes");
    if (nodes == nullptr || error) return;
    if (!nodes->is_array()) return Fail(at + ".nodes", "an array", *nodes);
    for (std::size_t i = 0; i < nodes->size() && !error; ++i) {
      Node((*nodes)[i], fmt::format("{}.nodes[{}]", at, i), cluster.Nodes.emplace_back());
    }
  }
};

// A whole decimal integer ("6550"), nothing else.
std::optional<int> DecimalPort(std::string_view text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<int> HostPortNumber(std::string_view text) {
  const auto port = DecimalPort(text);
  if (port && *port > 0 && *port <= 65535) return port;
  return std::nullopt;
}

// The host port published for a container port, keyed "80" or "80/tcp".
int PublishedHostPort(const K3dNode& node, const std::string& container_port) {
  for (const std::string& key : {container_port, container_port + "/tcp"}) {
    const auto mappings = node.PortMappings.find(key);
    if (mappings == node.PortMappings.end()) continue;
    for (const K3dPortMapping& mapping : mappings->second) {
      if (const auto port = HostPortNumber(mapping.HostPort)) return *port;
    }
  }
  return 0;
}

}  // namespace

shared::Result<std::vector<K3dClusterInfo>> ParseK3dClusterList(std::string_view text) {
  const json document = shared::json::Parse(text);
  if (document.is_discarded()) {
    return shared::Fail(text.find_first_not_of(" \t\r\n") == std::string_view::npos
                            ? "unexpected end of JSON input"
                            : "invalid JSON");
  }
  std::vector<K3dClusterInfo> clusters;
  if (document.is_null()) return clusters;
  Reader reader;
  if (!document.is_array()) {
    reader.Fail("cluster list", "an array", document);
    return shared::Fail(*reader.error);
  }
  clusters.reserve(document.size());
  for (std::size_t i = 0; i < document.size() && !reader.error; ++i) {
    reader.Cluster(document[i], fmt::format("cluster[{}]", i), clusters.emplace_back());
  }
  if (reader.error) return shared::Fail(*reader.error);
  return clusters;
}

ClusterInfo ToClusterInfo(const K3dClusterInfo& cluster) {
  ClusterInfo info;
  info.Name = cluster.Name;
  info.Type = ClusterType(ClusterTypeK3d);
  info.Status = fmt::format("{}/{}", cluster.ServersRunning, cluster.ServersCount);
  // Summed wide: two counts near the top of int must not wrap into a negative total.
  const std::int64_t nodes = std::int64_t{cluster.ServersCount} + cluster.AgentsCount;
  info.NodeCount = static_cast<int>(std::min<std::int64_t>(nodes, std::numeric_limits<int>::max()));
  info.ServersRunning = cluster.ServersRunning;
  info.ServersCount = cluster.ServersCount;
  info.AgentsRunning = cluster.AgentsRunning;
  info.AgentsCount = cluster.AgentsCount;
  for (const K3dNode& node : cluster.Nodes) {
    if (node.Role == "loadbalancer") {
      if (info.HTTPPort == 0) info.HTTPPort = PublishedHostPort(node, "80");
      if (info.HTTPSPort == 0) info.HTTPSPort = PublishedHostPort(node, "443");
    }
    if (node.Role != "server") continue;
    if (!IsZero(node.Created) && (IsZero(info.CreatedAt) || Before(node.Created, info.CreatedAt))) {
      info.CreatedAt = node.Created;
    }
    if (info.APIPort == 0) {
      const auto label = node.RuntimeLabels.find(std::string(kK3dAPIPortLabel));
      if (label != node.RuntimeLabels.end()) info.APIPort = HostPortNumber(label->second).value_or(0);
    }
    if (info.APIHost.empty()) {
      const auto label = node.RuntimeLabels.find(std::string(kK3dAPIHostLabel));
      if (label != node.RuntimeLabels.end()) info.APIHost = label->second;
    }
  }
  return info;
}

std::vector<ClusterInfo> ToClusterInfos(const std::vector<K3dClusterInfo>& clusters) {
  std::vector<ClusterInfo> infos;
  infos.reserve(clusters.size());
  for (const K3dClusterInfo& cluster : clusters) infos.push_back(ToClusterInfo(cluster));
  return infos;
}

std::set<int> ClaimedHostPorts(const std::vector<K3dClusterInfo>& clusters) {
  std::set<int> ports;
  for (const K3dClusterInfo& cluster : clusters) {
    for (const K3dNode& node : cluster.Nodes) {
      if (node.Role != "server" && node.Role != "loadbalancer") continue;
      const auto label = node.RuntimeLabels.find(std::string(kK3dAPIPortLabel));
      if (label != node.RuntimeLabels.end()) {
        if (const auto port = DecimalPort(label->second)) ports.insert(*port);
      }
      for (const auto& [container_port, mappings] : node.PortMappings) {
        for (const K3dPortMapping& mapping : mappings) {
          if (const auto port = DecimalPort(mapping.HostPort)) ports.insert(*port);
        }
      }
    }
  }
  return ports;
}

}  // namespace nimbrel::cluster
