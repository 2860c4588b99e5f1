#include "cluster/providers/k3d/cluster_queries.h"

#include "shared/text/strings.h"

namespace nimbrel::cluster {

shared::exec::ExecuteOptions ReadOnlyQuery(std::string program, std::vector<std::string> args,
                                           shared::Duration limit) {
  shared::exec::ExecuteOptions options{std::move(program), std::move(args), {}, {}, limit};
  options.ReadOnly = true;
  return options;
}

shared::exec::ExecuteOptions K3dClusterListQuery(shared::Duration limit) {
  return ReadOnlyQuery("k3d", {"cluster", "list", "--output", "json"}, limit);
}

shared::exec::ExecuteOptions KubeContextsQuery(shared::Duration limit) {
  return ReadOnlyQuery("kubectl", {"config", "get-contexts", "-o", "name"}, limit);
}

std::vector<std::string> KubeContextNames(std::string_view output) {
  std::vector<std::string> names;
  for (std::string_view line : shared::text::NonBlankLines(output)) names.emplace_back(line);
  return names;
}

}  // namespace nimbrel::cluster
