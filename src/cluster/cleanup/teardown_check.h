#pragma once
// What `k3d cluster delete` can leave behind although it reported success:
// k3d still listing the cluster, containers and networks labelled with the
// cluster's name, its images volume (k3d-<name>-images), its kube context
// in the kubeconfig. Each is looked for
// with a quick read-only query under the command's context.

#include <string>
#include <vector>

#include "shared/context/context.h"
#include "shared/error/error.h"
#include "shared/exec/command_executor.h"

namespace nimbrel::cluster {

// One thing left behind and the command that removes it.
struct Leftover {
  std::string What;        // "container k3d-dev-server-0", "network k3d-dev", ...
  std::string RemoveWith;  // "docker rm -f 0123456789ab", ...
};

struct TeardownCheck {
  std::vector<Leftover> Leftovers;
  // What could not be looked at, with the reason ("docker containers: ...").
  std::vector<std::string> Unchecked;

  [[nodiscard]] bool Clean() const { return Leftovers.empty() && Unchecked.empty(); }
};

// The five queries run side by side. Fails only for a name that is not a
// valid cluster name and when `ctx` is cancelled.
shared::Result<TeardownCheck> CheckTeardown(shared::exec::CommandExecutor& executor, const shared::Context& ctx,
                                            const std::string& name);

}  // namespace nimbrel::cluster
