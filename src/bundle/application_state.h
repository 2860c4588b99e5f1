#pragma once
// The bundle's view of the environment's applications: until `nimbrel
// status -o json` exists, kubectl's listing of ArgoCD's applications. Both
// the entry and its reading live here, so that one place changes when the
// status document takes its place.

#include <string>
#include <string_view>
#include <vector>

#include "bundle/program_entries.h"

namespace nimbrel::bundle {

// The entry of the applications and their state in the cluster of
// `kube_context`.
ProgramEntry ApplicationsEntry(const std::string& kube_context);

// The namespaces that the applications which are not Healthy and Synced
// deploy to, read from that entry's content: sorted, each once, only valid
// Kubernetes names (they become arguments). Unreadable content gives none.
std::vector<std::string> NotReadyNamespaces(std::string_view listing);

}  // namespace nimbrel::bundle
