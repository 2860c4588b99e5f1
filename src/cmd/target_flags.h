#pragma once
// --kube-context and --allow-context: the commands that act on a cluster
// choose their target here, once, before anything changes. Without
// --kube-context nothing happens here and the k3d cluster is picked as
// before.

#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "kube/target.h"
#include "shared/error/error.h"

namespace nimbrel::cmd {

struct TargetFlags {
  std::string KubeContext;
  std::vector<std::string> AllowContexts;
};

// --kube-context; with `changes_cluster`, --allow-context too.
void AddTargetFlags(cli::FlagSet& flags, TargetFlags& target, bool changes_cluster);

// The target of a run that only reads the cluster, or nothing without
// --kube-context: the context looked up in the kubeconfig, no guard asked.
// A cluster name given beside it is refused.
shared::Result<std::optional<kube::Target>> ChooseReadTarget(const cli::Command& cmd, const TargetFlags& flags,
                                                             const std::vector<std::string>& args);

// The target of a run that changes the cluster, or nothing without
// --kube-context. A cluster name given beside it is refused. A remote
// context passes the guard: the allow-list from --allow-context and the
// user's configuration file, else the typed-name confirmation when
// `interactive` and someone is at the terminal.
shared::Result<std::optional<kube::Target>> ChooseRunTarget(const cli::Command& cmd, const TargetFlags& flags,
                                                            const std::vector<std::string>& args, bool interactive);

}  // namespace nimbrel::cmd
