#pragma once
// Which pods of a namespace are not ready, read from kubectl's JSON listing
// of them, with their containers: the bundle keeps those containers' logs.

#include <string>
#include <string_view>
#include <vector>

namespace nimbrel::bundle {

struct PodContainers {
  std::string pod;
  std::vector<std::string> containers;  // init containers first, as they ran
};

// The pods that are neither finished (Succeeded) nor running with every
// container ready, in the listing's order. Names that are no Kubernetes
// names are left out: they become arguments. Unreadable content gives none.
std::vector<PodContainers> NotReadyPods(std::string_view listing);

}  // namespace nimbrel::bundle
