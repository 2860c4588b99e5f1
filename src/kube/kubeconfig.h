#pragma once
// The kubeconfig as kubectl reads it: `kubectl config view -o json`, so that
// KUBECONFIG with several files, ~/.kube/config and kubectl's own merging
// rules apply exactly as for the user's own kubectl. Never `--raw`: the
// credentials stay with kubectl and never enter this program.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/context/context.h"
#include "shared/error/error.h"
#include "shared/exec/command_executor.h"

namespace nimbrel::kube {

struct KubeconfigContext {
  std::string Name;
  std::string Cluster;  // the kubeconfig's cluster entry it names
  std::string Server;   // that entry's server address; empty when it has none
};

struct Kubeconfig {
  std::vector<KubeconfigContext> Contexts;  // in the kubeconfig's order

  [[nodiscard]] const KubeconfigContext* Find(std::string_view name) const;
};

// A kubeconfig view this big is no kubeconfig a person keeps.
inline constexpr std::size_t kMaxKubeconfigViewBytes = std::size_t{8} << 20;

// The view's JSON read strictly; "unreadable kubeconfig view: <where>" when
// it is not the shape kubectl prints.
shared::Result<Kubeconfig> ParseKubeconfigView(std::string_view json);

// Runs the view with the quick time limit. An unreadable or malformed
// kubeconfig fails with "cannot read the kubeconfig: <kubectl's reason>".
shared::Result<Kubeconfig> ReadKubeconfig(const shared::Context& ctx, shared::exec::CommandExecutor& executor);

}  // namespace nimbrel::kube
