#pragma once
// What a cluster says about itself: its Kubernetes version, its nodes and
// the memory they can hand out to pods.

#include <cstdint>
#include <string>
#include <string_view>

#include "shared/context/context.h"
#include "shared/error/error.h"
#include "shared/exec/command_executor.h"

namespace nimbrel::kube {

struct ClusterFacts {
  std::string server_version;  // gitVersion, e.g. "v1.33.1+k3s1"
  int node_count = 0;
  std::uint64_t allocatable_memory_bytes = 0;  // summed over nodes
};

// `kubectl version -o json` and `kubectl get nodes -o json`, side by side,
// each with the time limit of a question to the API server, against
// `kube_context`.
shared::Result<ClusterFacts> ReadClusterFacts(const shared::Context& ctx, shared::exec::CommandExecutor& executor,
                                              const std::string& kube_context);

// The two queries and their readers, for callers that start them beside
// queries of their own.
shared::exec::ExecuteOptions ServerVersionQuery(const std::string& kube_context);
shared::exec::ExecuteOptions NodesQuery(const std::string& kube_context);

// serverVersion.gitVersion of `kubectl version -o json`.
shared::Result<std::string> ParseServerVersion(std::string_view output);

struct NodeMemory {
  int node_count = 0;
  std::uint64_t allocatable_bytes = 0;
};
// The nodes of `kubectl get nodes -o json` and their status.allocatable.memory, summed.
shared::Result<NodeMemory> ParseNodeMemory(std::string_view output);

// The server's error for a failed version query: it did not answer (the
// cause kept, so a time limit or an interruption stays one).
shared::Error NoServerAnswer(const std::string& kube_context, const shared::exec::Execution& run);
// The same for a failed node listing.
shared::Error NoNodeListing(const std::string& kube_context, const shared::exec::Execution& run);

}  // namespace nimbrel::kube
