/*
 * Builds the k3d and kubectl listing commands and splits kubectl's answer into context names.
 */
#include "cluster/providers/k3d/cluster_queries.h"

#include "shared/text/strings.h"

namespace nimbrel::cluster {

shared::exec::ExecuteOptions K3dClusterListQuery() {
  return shared::exec::QueryOptions("k3d", {"cluster", "list", "--output", "json"});
}

shared::exec::ExecuteOptions KubeContextsQuery() {
  return shared::exec::QueryOptions("kubectl", {"config", "get-contexts", "-o", "name"});
}

std::vector<std::string> KubeContextNames(std::string_view output) {
  std::vector<std::string> names;
  // Blank lines are dropped, so empty output gives an empty list; each name is copied and does not
  // depend on output's lifetime.
  for (std::string_view line : shared::text::NonBlankLines(output)) names.emplace_back(line);
  return names;
}

}  // namespace nimbrel::cluster
