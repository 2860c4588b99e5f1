#include "cluster/providers/k3d/cluster_queries.h"

#include "shared/text/strings.h"

namespace nimbrel::cluster {

shared::exec::ExecuteOptions ReadOnlyQuery(std::string program, std::vector<std::string> args) {
  shared::exec::ExecuteOptions options;
  options.Command = std::move(program);
  options.Args = std::move(args);
  options.ReadOnly = true;
  return options;
}

shared::exec::ExecuteOptions K3dClusterListQuery() {
  return ReadOnlyQuery("k3d", {"cluster", "list", "--output", "json"});
}

shared::exec::ExecuteOptions KubeContextsQuery() { return ReadOnlyQuery("kubectl", {"config", "get-contexts", "-o", "name"}); }

std::vector<std::string> KubeContextNames(std::string_view output) {
  std::vector<std::string> names;
  for (std::string_view line : shared::text::NonBlankLines(output)) names.emplace_back(line);
  return names;
}

}  // namespace nimbrel::cluster
