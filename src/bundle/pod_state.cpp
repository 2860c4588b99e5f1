/*
 * Picks the pods worth collecting logs from out of a kubectl JSON listing, judging each by its
 * phase and container statuses and then taking the container names from its spec.
 */
#include "bundle/pod_state.h"

#include "bundle/json_fields.h"
#include "chart/providers/argocd/kubectl_queries.h"
#include "shared/json/parse.h"

namespace nimbrel::bundle {
namespace {

using nlohmann::json;

bool Ready(const json& pod) {
  const std::string phase = TextAt(pod, {"status", "phase"});
  // A finished pod's containers no longer report ready, so this has to be settled before they are
  // looked at.
  if (phase == "Succeeded") return true;
  if (phase != "Running") return false;
  const json* containers = Member(pod, {"status", "containerStatuses"});
  // A running pod without container statuses counts as not ready, so doubt leads to more logs, not
  // fewer.
  if (containers == nullptr || !containers->is_array()) return false;
  for (const json& container : *containers) {
    const json* ready = Member(container, {"ready"});
    if (ready == nullptr || !ready->is_boolean() || !ready->get<bool>()) return false;
  }
  return true;
}

void AddContainers(const json* list, std::vector<std::string>& into) {
  if (list == nullptr || !list->is_array()) return;
  for (const json& container : *list) {
    std::string name = TextAt(container, {"name"});
    if (chart::argocd::IsKubernetesName(name)) into.push_back(std::move(name));
  }
}

}  // namespace

std::vector<PodContainers> NotReadyPods(std::string_view listing) {
  const json doc = shared::json::Parse(listing);
  const json* items = Member(doc, {"items"});
  if (items == nullptr || !items->is_array()) return {};
  std::vector<PodContainers> pods;
  for (const json& pod : *items) {
    if (Ready(pod)) continue;
    PodContainers found{TextAt(pod, {"metadata", "name"}), {}};
    // An unusable pod name drops the whole pod, while an unusable container name costs only that
    // container.
    if (!chart::argocd::IsKubernetesName(found.pod)) continue;
    AddContainers(Member(pod, {"spec", "initContainers"}), found.containers);
    AddContainers(Member(pod, {"spec", "containers"}), found.containers);
    pods.push_back(std::move(found));
  }
  return pods;
}

}  // namespace nimbrel::bundle
