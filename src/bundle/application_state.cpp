#include "bundle/application_state.h"

#include <set>

#include "bundle/json_fields.h"
#include "chart/providers/argocd/kubectl_queries.h"
#include "shared/json/parse.h"

namespace nimbrel::bundle {
using nlohmann::json;

ProgramEntry ApplicationsEntry(const std::string& kube_context) {
  return Query("cluster/applications.json", "kubectl",
               {"--context", kube_context, "-n", chart::argocd::kArgoNamespace, "get",
                chart::argocd::kApplicationResource, "-o", "json"});
}

std::vector<std::string> NotReadyNamespaces(std::string_view listing) {
  const json doc = shared::json::Parse(listing);
  const json* items = Member(doc, {"items"});
  if (items == nullptr || !items->is_array()) return {};
  std::set<std::string> namespaces;
  for (const json& app : *items) {
    const bool ready = TextAt(app, {"status", "health", "status"}) == "Healthy" &&
                       TextAt(app, {"status", "sync", "status"}) == "Synced";
    if (ready) continue;
    std::string ns = TextAt(app, {"spec", "destination", "namespace"});
    if (chart::argocd::IsKubernetesName(ns)) namespaces.insert(std::move(ns));
  }
  return {namespaces.begin(), namespaces.end()};
}

}  // namespace nimbrel::bundle
