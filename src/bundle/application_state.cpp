#include "bundle/application_state.h"

#include <set>

#include "bundle/json_fields.h"
#include "chart/providers/argocd/kubectl_queries.h"
#include "shared/json/parse.h"

namespace nimbrel::bundle {
using nlohmann::json;

ProgramEntry ApplicationsEntry(const std::string& program, const kube::Target& target) {
  // A k3d cluster is named as the user names it, so that the document has
  // its k3d part; the context of one nimbrel did not create has none.
  std::vector<std::string> args = {"status"};
  if (target.Local && !target.ClusterName.empty()) {
    args.push_back(target.ClusterName);
  } else {
    args.insert(args.end(), {"--kube-context", target.Context});
  }
  args.insert(args.end(), {"-o", "json"});
  return Query("cluster/status.json", program, std::move(args));
}

std::vector<std::string> NotReadyNamespaces(std::string_view status_document) {
  const json doc = shared::json::Parse(status_document);
  const json* apps = Member(doc, {"applications"});
  if (apps == nullptr || !apps->is_array()) return {};
  std::set<std::string> namespaces;
  for (const json& app : *apps) {
    const json* ready = Member(app, {"ready"});
    if (ready == nullptr || !ready->is_boolean() || ready->get<bool>()) continue;
    std::string ns = TextAt(app, {"namespace"});
    if (chart::argocd::IsKubernetesName(ns)) namespaces.insert(std::move(ns));
  }
  return {namespaces.begin(), namespaces.end()};
}

}  // namespace nimbrel::bundle
