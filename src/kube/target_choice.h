#pragma once
// Turning the context a user names (--kube-context) into the run's target:
// the name checked before it reaches any argument list, looked up in the
// kubeconfig as kubectl reads it, and told local or remote.

#include <string>

#include "kube/kubeconfig.h"
#include "kube/target.h"
#include "shared/context/context.h"
#include "shared/error/error.h"
#include "shared/exec/command_executor.h"

namespace nimbrel::kube {

// Fails before anything changes: an invalid name, an unreadable kubeconfig
// (kubectl's reason), or a context it does not hold ("kube context "x" not
// found in the kubeconfig; it has: a, b"). Local only for "k3d-<name>" when
// `k3d cluster list` lists <name>; a listing that fails makes no claim, so
// the context stays remote (and guarded).
shared::Result<Target> ChooseTarget(const shared::Context& ctx, shared::exec::CommandExecutor& executor,
                                    const std::string& context_name);

// The decision alone, for a context found in `kubeconfig`.
shared::Result<Target> TargetFromKubeconfig(const shared::Context& ctx, shared::exec::CommandExecutor& executor,
                                            const Kubeconfig& kubeconfig, const std::string& context_name);

}  // namespace nimbrel::kube
