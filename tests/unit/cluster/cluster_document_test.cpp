// The JSON that `cluster list -o json` and `cluster status NAME -o json`
// print, from k3d's listing to the parsed document.

#include <gtest/gtest.h>

#include "cluster/providers/k3d/k3d_listing.h"
#include "cluster/ui/cluster_document.h"
#include "shared/json/json.h"

namespace nimbrel::cluster::ui {
namespace {

using nlohmann::json;

// One cluster k3d describes fully (its port keys as real k3d writes them),
// one it knows little about.
constexpr std::string_view kListing = R"([
  {"name": "dev", "serversCount": 1, "serversRunning": 1, "agentsCount": 3, "agentsRunning": 2,
   "nodes": [
     {"name": "k3d-dev-server-0", "role": "server", "created": "2024-05-01T12:00:00+02:00",
      "runtimeLabels": {"k3d.server.api.host": "127.0.0.1", "k3d.server.api.port": "6551"}},
     {"name": "k3d-dev-serverlb", "role": "loadbalancer", "created": "2024-05-01T09:00:00Z",
      "portMappings": {"80/tcp": [{"HostIp": "0.0.0.0", "HostPort": ""}, {"HostIp": "::", "HostPort": "8080"}],
                       "443/tcp": [{"HostIp": "0.0.0.0", "HostPort": "8443"}]}}]},
  {"name": "bare", "serversCount": 1, "serversRunning": 0, "nodes": []}
])";

std::vector<ClusterInfo> Clusters() {
  auto listing = ParseK3dClusterList(kListing);
  EXPECT_TRUE(listing) << listing.error().message();
  return listing ? ToClusterInfos(*listing) : std::vector<ClusterInfo>{};
}

TEST(ClusterDocument, ListHasEveryKeyForEachCluster) {
  const json doc = json::parse(ClusterListDocument(Clusters()));
  ASSERT_TRUE(doc.is_array());
  ASSERT_EQ(doc.size(), 2U);
  EXPECT_EQ(doc[0], json::parse(R"({
    "name": "dev", "type": "k3d", "status": "1/1",
    "servers": {"running": 1, "total": 1}, "agents": {"running": 2, "total": 3}, "node_count": 4,
    "created_at": "2024-05-01T12:00:00+02:00",
    "api": {"host": "127.0.0.1", "port": 6551}, "ports": {"http": 8080, "https": 8443},
    "kube_context": "k3d-dev"})"));
  // What k3d did not say is null, never a made-up value.
  EXPECT_EQ(doc[1], json::parse(R"({
    "name": "bare", "type": "k3d", "status": "0/1",
    "servers": {"running": 0, "total": 1}, "agents": {"running": 0, "total": 0}, "node_count": 1,
    "created_at": null, "api": {"host": null, "port": null}, "ports": {"http": null, "https": null},
    "kube_context": "k3d-bare"})"));
}

TEST(ClusterDocument, EmptyListAndOneCluster) {
  EXPECT_EQ(ClusterListDocument({}), "[]\n");
  const auto clusters = Clusters();
  ASSERT_FALSE(clusters.empty());
  const std::string one = ClusterDocument(clusters[0]);
  EXPECT_EQ(one.back(), '\n');
  EXPECT_EQ(json::parse(one), json::parse(ClusterListDocument(clusters))[0]);
}

TEST(ClusterDocument, TextThatIsNotUTF8IsReplacedNotFatal) {
  ClusterInfo info;
  info.Name = "dev";
  info.APIHost = "bad\xff";
  const json doc = json::parse(ClusterDocument(info));
  EXPECT_EQ(doc["api"]["host"], "bad\xEF\xBF\xBD");
}

}  // namespace
}  // namespace nimbrel::cluster::ui
