#pragma once
// The rules for what goes from the user or from k3d's listing into a k3d
// argument list or configuration file: cluster names and image tags.

#include <string>
#include <string_view>

#include "shared/error/error.h"

namespace nimbrel::cluster {

// Trims surrounding white space, then: not empty, at most 63 bytes, ASCII
// letters, digits and hyphens, first and last character a letter or digit.
shared::Status ValidateClusterName(std::string_view name);

// A name exactly as it may go into an argument list: valid without trimming.
bool IsUsableClusterName(std::string_view name);

// The kube context k3d gives the cluster, "k3d-<name>", which kubectl, helm
// and skaffold are told explicitly. The name must be exactly a valid cluster
// name, with no surrounding white space: "invalid cluster name %q: <rule>".
shared::Result<std::string> KubeContext(std::string_view cluster_name);

// The Kubernetes version names a k3s image tag: [A-Za-z0-9_][A-Za-z0-9_.-]{0,127}.
// Empty (the default image) is accepted.
shared::Status ValidateK8sVersion(std::string_view version);

}  // namespace nimbrel::cluster
