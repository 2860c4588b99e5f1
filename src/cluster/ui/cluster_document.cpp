/*
 * Turns cluster records into indented JSON text. Both public functions build their objects through
 * ClusterObject and print through Dump, so an entry in the list has the same keys as the
 * single-cluster document. A value that is not known keeps its key and becomes null, so readers
 * can rely on the key being there.
 */
#include "cluster/ui/cluster_document.h"

#include "cluster/models/cluster_name.h"
#include "shared/json/json.h"

namespace nimbrel::cluster::ui {
namespace {

using Json = nlohmann::ordered_json;

// Unknown values are null, never a made-up zero.
Json PortOrNull(int port) { return port > 0 ? Json(port) : Json(nullptr); }
Json TextOrNull(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

Json ClusterObject(const ClusterInfo& c) {
  auto context = KubeContext(c.Name);
  // Braced pairs that start with a string become JSON objects, and ordered_json keeps them in the
  // order written here.
  return Json{
      {"name", c.Name},
      {"type", c.Type},
      {"status", c.Status},
      {"servers", {{"running", c.ServersRunning}, {"total", c.ServersCount}}},
      {"agents", {{"running", c.AgentsRunning}, {"total", c.AgentsCount}}},
      {"node_count", c.NodeCount},
      {"created_at", IsZero(c.CreatedAt) ? Json(nullptr) : Json(FormatRFC3339(c.CreatedAt))},
      {"api", {{"host", TextOrNull(c.APIHost)}, {"port", PortOrNull(c.APIPort)}}},
      {"ports", {{"http", PortOrNull(c.HTTPPort)}, {"https", PortOrNull(c.HTTPSPort)}}},
      {"kube_context", context ? Json(*context) : Json(nullptr)},
  };
}

// Texts from k3d that are not valid UTF-8 are written with U+FFFD rather
// than failing the whole document.
std::string Dump(const Json& document) {
  return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace

std::string ClusterListDocument(const std::vector<ClusterInfo>& clusters) {
  // Starts as an array because a default Json is null, and no clusters would then print as "null".
  Json list = Json::array();
  for (const ClusterInfo& c : clusters) list.push_back(ClusterObject(c));
  return Dump(list);
}

std::string ClusterDocument(const ClusterInfo& cluster) { return Dump(ClusterObject(cluster)); }

}  // namespace nimbrel::cluster::ui
