#pragma once
// The bundle's view of the environment's applications: the document of
// `nimbrel status -o json`, run as this program's other documents are. Both
// the entry and its reading live here.

#include <string>
#include <string_view>
#include <vector>

#include "bundle/program_entries.h"
#include "kube/target.h"

namespace nimbrel::bundle {

// The entry of the status document of `target`, made by `program` (this
// program): a k3d cluster by its name, any other context by --kube-context.
ProgramEntry ApplicationsEntry(const std::string& program, const kube::Target& target);

// The namespaces that the applications which are not Healthy and Synced
// deploy to, read from that entry's content: sorted, each once, only valid
// Kubernetes names (they become arguments). Unreadable content gives none.
std::vector<std::string> NotReadyNamespaces(std::string_view status_document);

}  // namespace nimbrel::bundle
