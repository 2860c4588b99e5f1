#pragma once
// Frees the resources of an existing k3d cluster without deleting it: Helm
// releases, the platform's namespaces, and Docker data inside the node
// containers. Every step is best effort: progress appears only when verbose,
// but every problem is shown, and a cleanup with problems is a failure.
// Helm and kubectl are always pointed at the cluster being cleaned
// (k3d-<name>), never at whatever context happens to be current.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cluster/models/cluster_type.h"
#include "shared/context/context.h"
#include "shared/error/error.h"
#include "shared/exec/command_executor.h"

namespace nimbrel::cluster {

class ClusterCleanup {
 public:
  ClusterCleanup(std::shared_ptr<shared::exec::CommandExecutor> executor, shared::Context ctx);

  // Fails for a cluster type other than "k3d", and when a step had a
  // problem: each was shown as a warning, then a summary warning, and an
  // already reported failure (status 1) comes back.
  shared::Status CleanupCluster(const std::string& name, const ClusterType& type, bool verbose, bool force);

 private:
  shared::Status cleanupK3dCluster(const std::string& name, bool verbose, bool force);
  shared::Status cleanupHelmReleases(const shared::Context& ctx, const std::string& name, bool verbose, bool force);
  shared::Status cleanupKubernetesResources(const shared::Context& ctx, const std::string& name, bool verbose,
                                            bool force);
  shared::Status cleanupDockerResources(const shared::Context& ctx, const std::string& name, bool verbose,
                                        bool force);
  shared::Result<std::vector<std::string>> getK3dClusterNodes(const shared::Context& ctx, const std::string& name);

  // Shows a problem (whatever the verbosity) and counts it.
  void problem(const std::string& text);

  std::shared_ptr<shared::exec::CommandExecutor> executor_;
  shared::Context ctx_;
  int problems_ = 0;
};

// The server and agent containers of cluster `name` among `docker ps` names,
// in order; the load balancer and other helpers are left out.
std::vector<std::string> FilterK3dNodes(std::string_view output, std::string_view name);
// "k3d-<name>-server-..." or "k3d-<name>-agent-...".
bool IsK3dWorkerNode(std::string_view container, std::string_view name);

}  // namespace nimbrel::cluster
