#pragma once
// The read-only questions asked about what exists: k3d's cluster listing
// and the names of the kubeconfig's contexts. Both run for real in dry-run
// mode, with the quick time limit.

#include <string>
#include <string_view>
#include <vector>

#include "shared/exec/command_executor.h"

namespace nimbrel::cluster {

// `k3d cluster list --output json` (read with ParseK3dClusterList).
shared::exec::ExecuteOptions K3dClusterListQuery();

// `kubectl config get-contexts -o name`: one context name a line.
shared::exec::ExecuteOptions KubeContextsQuery();
std::vector<std::string> KubeContextNames(std::string_view output);

}  // namespace nimbrel::cluster
