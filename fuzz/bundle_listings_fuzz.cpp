// Feeds arbitrary bytes to the support bundle's readers of the cluster's
// JSON (the status document's applications and a namespace's pods). Every name they
// give becomes an argument of kubectl or a path inside the archive, so each
// must be a Kubernetes name: never an option, never a path that climbs out.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "bundle/application_state.h"
#include "bundle/pod_state.h"
#include "chart/providers/argocd/kubectl_queries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace bundle = nimbrel::bundle;
  using nimbrel::chart::argocd::IsKubernetesName;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const auto& ns : bundle::NotReadyNamespaces(text)) {
    if (!IsKubernetesName(ns)) std::abort();
  }
  for (const auto& pod : bundle::NotReadyPods(text)) {
    if (!IsKubernetesName(pod.pod)) std::abort();
    for (const auto& container : pod.containers) {
      if (!IsKubernetesName(container)) std::abort();
    }
  }
  return 0;
}
