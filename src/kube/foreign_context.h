#pragma once
// What removes a cluster acts only on k3d clusters nimbrel created. A user
// may still reach for a kube context there: a name copied from
// `kubectl config get-contexts`, or a --kube-context handed to them for the
// other commands. Both are refused with the reason.

#include <string>

#include "shared/context/context.h"
#include "shared/error/error.h"
#include "shared/exec/command_executor.h"

namespace nimbrel::kube {

// `name`, which k3d does not list, is a context of the kubeconfig: refused
// with "refusing to <operation> <name>: ...". A name that is neither is
// left to the caller's own "not found".
shared::Status RefuseForeignContext(const shared::Context& ctx, shared::exec::CommandExecutor& executor,
                                    const std::string& operation, const std::string& name);

// The refusal of --kube-context on a command that removes clusters.
shared::Error KubeContextRefused(const std::string& operation, const std::string& context);

}  // namespace nimbrel::kube
