/*
 * Feeds JSON text to ParseK3dClusterList and checks both what comes out and how bad text is
 * refused. Good listings go on to ToClusterInfo or ToClusterInfos, which derive status, node
 * count, creation time and API port, and to ClaimedHostPorts, which gathers the host ports already
 * spoken for. No k3d runs here: the input is literal text or is built in the test. Two tests share
 * kTwoClusters, so a change to its ports, labels or times has to be followed in both.
 */
#include <gtest/gtest.h>

#include <string>

#include "cluster/providers/k3d/k3d_listing.h"

namespace nimbrel::cluster {
namespace {

// Two clusters in the shape k3d prints them (trimmed to the keys we read
// plus a few we ignore).
constexpr std::string_view kTwoClusters = R"([
  {
    "name": "demo",
    "network": "k3d-demo",
    "serversCount": 1, "serversRunning": 1, "agentsCount": 3, "agentsRunning": 3,
    "image": "rancher/k3s:v1.31.5-k3s1",
    "nodes": [
      {"name": "k3d-demo-agent-0", "role": "agent", "created": "2024-05-01T09:00:00Z",
       "runtimeLabels": {"k3d.cluster": "demo"}, "portMappings": {"9000/tcp": [{"HostIp": "0.0.0.0", "HostPort": "9000"}]}},
      {"name": "k3d-demo-server-0", "role": "server", "created": "2024-05-01T12:00:00.5+02:00",
       "runtimeLabels": {"k3d.cluster": "demo", "k3d.server.api.port": "6551"}, "portMappings": null},
      {"name": "k3d-demo-serverlb", "role": "loadbalancer", "created": "2024-05-01T10:00:01Z",
       "portMappings": {"80/tcp": [{"HostIp": "0.0.0.0", "HostPort": "8080"}],
                        "443/tcp": [{"HostIp": "0.0.0.0", "HostPort": "8443"}, {"HostIp": "::", "HostPort": ""}],
                        "6443/tcp": [{"HostIp": "127.0.0.1", "HostPort": "not-a-port"}]}}
    ]
  },
  {"name": "stopped", "serversCount": 1, "serversRunning": 0, "agentsCount": 0, "agentsRunning": 0,
   "nodes": [{"name": "k3d-stopped-agent-0", "role": "agent", "created": "2024-01-01T00:00:00Z"}]}
])";

// White space around the value is allowed, and a bare null reads as a listing without clusters.
// Text with no value in it is an error instead, so a caller can tell "no clusters" from "no
// answer".
TEST(K3dListing, EmptyForms) {
  for (const std::string_view text : {"[]", "null", " [ ] \n", "\nnull\n"}) {
    const auto parsed = ParseK3dClusterList(text);
    ASSERT_TRUE(parsed) << text << ": " << parsed.error().message();
    EXPECT_TRUE(parsed->empty()) << text;
  }
  // A dry-run executor prints nothing: that is not a listing.
  for (const std::string_view text : {"", "  \n"}) {
    // The quotes around the text keep an empty or blank input visible in a failure message.
    EXPECT_FALSE(ParseK3dClusterList(text)) << '"' << text << '"';
  }
}

TEST(K3dListing, SeveralClustersToClusterInfo) {
  const auto parsed = ParseK3dClusterList(kTwoClusters);
  ASSERT_TRUE(parsed) << parsed.error().message();
  // One info per parsed cluster, in listing order; the indexed checks below rely on that.
  const auto infos = ToClusterInfos(*parsed);
  ASSERT_EQ(infos.size(), 2u);

  EXPECT_EQ(infos[0].Name, "demo");
  EXPECT_EQ(infos[0].Type, "k3d");
  // Servers running over servers wanted; the agents play no part in the status.
  EXPECT_EQ(infos[0].Status, "1/1");
  // Sum of the two counts, 1 server + 3 agents = 4. The nodes array has three entries, the load
  // balancer among them, so its length would give another number.
  EXPECT_EQ(infos[0].NodeCount, 4);
  EXPECT_EQ(infos[0].K8sVersion, "");
  EXPECT_TRUE(infos[0].Nodes.empty());
  // The server's time, not the earlier agent's nor the load balancer's, in
  // the offset k3d wrote it with.
  EXPECT_EQ(FormatRFC3339(infos[0].CreatedAt), "2024-05-01T12:00:00.500000+02:00");
  // Read from the text label k3d.server.api.port on the server node, not from a port mapping.
  EXPECT_EQ(infos[0].APIPort, 6551);

  EXPECT_EQ(infos[1].Name, "stopped");
  EXPECT_EQ(infos[1].Status, "0/1");
  EXPECT_EQ(infos[1].NodeCount, 1);
  EXPECT_TRUE(IsZero(infos[1].CreatedAt));  // no server node listed
  // The only node is an agent without labels, so no API port is known and the field stays 0.
  EXPECT_EQ(infos[1].APIPort, 0);
}

// Times are compared as instants, not as text: 23:00 on 1 May at -02:00 is 01:00 UTC on 2 May, an
// hour after the first server, although its date sorts earlier. The 2020 entry would win if the
// role were matched without regard to case; "Server" is not "server".
TEST(K3dListing, EarliestServerWins) {
  const auto parsed = ParseK3dClusterList(R"([{"name": "ha", "serversCount": 2, "nodes": [
      {"role": "server", "created": "2024-05-02T00:00:00Z"},
      {"role": "server", "created": "2024-05-01T23:00:00-02:00"},
      {"role": "Server", "created": "2020-01-01T00:00:00Z"}]}])");
  ASSERT_TRUE(parsed) << parsed.error().message();
  EXPECT_EQ(FormatRFC3339(ToClusterInfo(parsed->at(0)).CreatedAt), "2024-05-02T00:00:00Z");
}

TEST(K3dListing, MissingAndNullKeysAreEmpty) {
  const auto parsed = ParseK3dClusterList(
      R"([{"name": null, "nodes": [{"role": "server", "created": null, "runtimeLabels": {"k3d.server.api.host": null}}]}, {}, null])");
  ASSERT_TRUE(parsed) << parsed.error().message();
  // An empty object and a null element still count as clusters, so positions in the result match
  // positions in the listing.
  ASSERT_EQ(parsed->size(), 3u);
  EXPECT_EQ(parsed->at(0).Name, "");
  EXPECT_EQ(parsed->at(0).ServersCount, 0);
  // A null time becomes the zero timestamp, while an empty string in the same place is refused, as
  // the unreadable listings below show.
  EXPECT_TRUE(IsZero(parsed->at(0).Nodes.at(0).Created));
  EXPECT_EQ(parsed->at(0).Nodes.at(0).APIHostLabel, "");
  EXPECT_EQ(ToClusterInfo(parsed->at(1)).Status, "0/0");
}

// Nothing is converted to fit: a count given as text, as a fraction or as a boolean fails, and so
// does a host port given as a number. The two large counts lie just past the 32-bit int range,
// 2147483647 and -2147483648. The last two texts are an array that is never closed and a second
// value after a complete one.
TEST(K3dListing, UnreadableListings) {
  const std::string_view cases[] = {
      "{}",
      R"("clusters")",
      "[1]",
      R"([{"name": 5}])",
      R"([{"serversCount": "1"}])",
      R"([{"serversCount": 1.5}])",
      R"([{"serversCount": true}])",
      R"([{"serversCount": 2147483648}])",
      R"([{"agentsRunning": -2147483649}])",
      R"([{"image": []}])",
      R"([{"nodes": {}}])",
      R"([{"nodes": ["k3d-demo-server-0"]}])",
      R"([{"nodes": [{"role": 1}]}])",
      R"([{"nodes": [{"created": 1714557600}]}])",
      R"([{"nodes": [{"created": "2024-05-01 10:00:00"}]}])",
      R"([{"nodes": [{"created": ""}]}])",
      R"([{"nodes": [{"runtimeLabels": []}]}])",
      R"([{"nodes": [{"runtimeLabels": {"k3d.server.api.port": 6550}}]}])",
      R"([{"nodes": [{"portMappings": []}]}])",
      R"([{"nodes": [{"portMappings": {"80/tcp": {"HostPort": "80"}}}]}])",
      R"([{"nodes": [{"portMappings": {"80/tcp": ["80"]}}]}])",
      R"([{"nodes": [{"portMappings": {"80/tcp": [{"HostPort": 80}]}}]}])",
      R"([{"name": "demo"})",
      "[] []",
  };
  for (const std::string_view text : cases) EXPECT_FALSE(ParseK3dClusterList(text)) << text;
}

TEST(K3dListing, DeepNestingIsInvalidJson) {
  const std::size_t depth = 300'000;
  // The braces balance in the finished text, so only the content can be at fault. The first
  // opening brace is the label map itself and the second is the value of label a, where a string
  // belongs, so reading stops a few levels down.
  std::string text = R"([{"name":"demo","nodes":[{"runtimeLabels":)";
  for (std::size_t i = 0; i < depth; ++i) text += R"({"a":)";
  text += "1" + std::string(depth, '}') + "}]}]";
  const auto parsed = ParseK3dClusterList(text);
  ASSERT_FALSE(parsed);
  // Read as it is parsed: the first fault met ends the reading, long before
  // the nesting is walked.
  EXPECT_EQ(parsed.error().message(), "cluster[0].nodes[0].runtimeLabels[a]: expected a string, found object");
}

// Positions count from zero and include empty or null neighbours: the bad time is at nodes[1]
// because an empty node comes before it. A count of 4294967296 is 2 to the power 32, which would
// become 0 if it were cut to 32 bits; it must be reported instead.
TEST(K3dListing, ErrorsNameThePlace) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"([{"name": "a"}, {"nodes": [{}, {"created": "soon"}]}])", "cluster[1].nodes[1].created: "},
      {R"({"items": []})", "cluster list: expected an array, found object"},
      {R"([{}, 7])", "cluster[1]: expected an object, found number"},
      {R"([{"agentsCount": -1}])", "cluster[0].agentsCount: number -1 out of range"},
      {R"([{"serversCount": 4294967296}])", "cluster[0].serversCount: number 4294967296 out of range"},
      {R"([{"nodes": [{"runtimeLabels": {"k3d.cluster": "a", "k3d.server.api.port": [6550]}}]}])",
       "cluster[0].nodes[0].runtimeLabels[k3d.server.api.port]: expected a string, found array"},
      {R"([{"nodes": [{"portMappings": {"80/tcp": [null, {"HostIp": "", "HostPort": 80}]}}]}])",
       "cluster[0].nodes[0].portMappings[80/tcp][1].HostPort: expected a string, found number"},
  };
  for (const auto& [text, message] : cases) {
    const auto parsed = ParseK3dClusterList(text);
    ASSERT_FALSE(parsed) << text;
    // Only the start is compared, since the message for a bad time goes on after the path.
    EXPECT_EQ(parsed.error().message().substr(0, message.size()), message) << text;
  }
}

// Read as it is parsed: nesting deeper than any listing is refused, wherever
// it sits (in a key nobody reads, too), without walking it.
TEST(K3dListing, DeepNestingIsUnreadable) {
  // Opens and closes the same number of arrays, so the text is well formed and its depth is the
  // only thing wrong. Both 600 and 300000 exceed the limit of 512.
  const auto nested = [](std::string_view prefix, std::size_t depth, std::string_view suffix) {
    return std::string(prefix) + std::string(depth, '[') + std::string(depth, ']') + std::string(suffix);
  };
  for (const std::string& text : {nested(R"([{"x": )", 300000, "}]"), nested(R"([{"labels": )", 600, "}]"),
                                  nested(R"([{"nodes": [{"extra": )", 600, "}]}]")}) {
    const auto parsed = ParseK3dClusterList(text);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().message(), "invalid JSON: nested deeper than 512 levels");
  }
  // Unknown keys of a sensible depth are skipped; a key given twice counts
  // with its last value.
  const auto parsed = ParseK3dClusterList(
      R"([{"extra": {"a": [[{"b": null}], 1]}, "name": "x", "nodes": [{"role": "agent"}], "nodes": [{"role": "server"}]},)"
      R"( {"nodes": [{"role": "agent"}], "nodes": null},)"
      R"( {"nodes": [{"role": "loadbalancer", "portMappings": {"80/tcp": [{"HostPort": "1"}],)"
      R"( "443/tcp": [{"HostPort": "8443"}], "80/tcp": [{"HostPort": "8081"}]}}]}])");
  ASSERT_TRUE(parsed) << parsed.error().message();
  // The later null replaces the earlier array, leaving no nodes.
  EXPECT_TRUE(parsed->at(1).Nodes.empty());
  // The second 80/tcp entry replaces the first, so host port 1 is gone here and from the claimed
  // ports too.
  EXPECT_EQ(ToClusterInfo(parsed->at(2)).HTTPPort, 8081);
  EXPECT_EQ(ToClusterInfo(parsed->at(2)).HTTPSPort, 8443);
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(ClaimedHostPorts({parsed->at(2)}), (std::set<int>{8081, 8443}));
  ASSERT_EQ(parsed->at(0).Nodes.size(), 1U);
  EXPECT_EQ(parsed->at(0).Nodes[0].Role, "server");
  EXPECT_EQ(parsed->at(0).Name, "x");
}

// The listing parses although one host port is not a number: parsing asks only for a string, and
// the ports are read from it later. A bad entry drops out alone, so 8443 stays although an empty
// port sits beside it under 443/tcp.
TEST(K3dListing, ClaimedHostPorts) {
  const auto parsed = ParseK3dClusterList(kTwoClusters);
  ASSERT_TRUE(parsed);
  // Server label and load balancer mappings; the agent's 9000, the empty and
  // the non-numeric host ports are not claims.
  EXPECT_EQ(ClaimedHostPorts(*parsed), (std::set<int>{6551, 8080, 8443}));
  EXPECT_TRUE(ClaimedHostPorts({}).empty());
}

}  // namespace
}  // namespace nimbrel::cluster
