#pragma once
// What a cluster says about itself: its Kubernetes version, its nodes and
// the memory they offer. The first questions asked of a context: a server
// that is unreachable or a credential plugin that hangs shows up here.

#include <cstdint>
#include <string>

#include "shared/context/context.h"
#include "shared/error/error.h"
#include "shared/exec/command_executor.h"

namespace nimbrel::kube {

struct ClusterFacts {
  std::string server_version;  // gitVersion, e.g. "v1.33.1+k3s1"
  int node_count = 0;
  std::uint64_t allocatable_memory_bytes = 0;  // summed over nodes
};

// `kubectl version -o json` and `kubectl get nodes -o json`, side by side, each with the
// quick time limit, against `kube_context`.
shared::Result<ClusterFacts> ReadClusterFacts(const shared::Context& ctx, shared::exec::CommandExecutor& executor,
                                              const std::string& kube_context);

}  // namespace nimbrel::kube
