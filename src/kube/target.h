#pragma once
// The cluster a run acts on, chosen once by the command and handed down to
// every service that runs kubectl, helm, telepresence or skaffold: the kube
// context they are all given, and whether nimbrel created the cluster.

#include <string>
#include <string_view>

#include "shared/error/error.h"

namespace nimbrel::kube {

struct Target {
  // The kubeconfig context every program is pointed at explicitly.
  std::string Context;
  // A k3d cluster of this machine that k3d lists; anything else, even a
  // server on this machine, is remote and guarded.
  bool Local = true;
  // The API server address from the kubeconfig; empty when not read (a k3d
  // cluster chosen by name).
  std::string Server;
  // The k3d cluster's name when local; empty when remote.
  std::string ClusterName;

  // What messages call the target: the k3d cluster's name, else the context.
  [[nodiscard]] const std::string& DisplayName() const { return Local ? ClusterName : Context; }
};

// The target of a k3d cluster chosen by name: "k3d-<name>", local. The name
// must be a valid cluster name (cluster::KubeContext's rule).
shared::Result<Target> K3dTarget(std::string_view cluster_name);

// Context names come from the user and from the kubeconfig, and go into
// argument lists: not empty, at most kMaxContextNameBytes, no leading '-'
// (it would read as an option), no control characters. Fails with
// "invalid kube context <quoted name>: <rule>".
inline constexpr std::size_t kMaxContextNameBytes = 253;
shared::Status ValidateContextName(std::string_view name);

}  // namespace nimbrel::kube
