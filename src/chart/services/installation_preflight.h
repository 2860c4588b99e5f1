#pragma once
// What a cluster nimbrel did not create is asked before an installation
// changes it (kube/preflight.h), in one place for the installation and the
// doctor: the ArgoCD namespace, the memory the platform wants, and the
// ingress the values ask for.

#include <string>

#include "config/values_tree.h"
#include "kube/preflight.h"

namespace nimbrel::chart {

// `values`: the values handed to helm; nullptr: none (no ingress asked for).
kube::PreflightOptions InstallationPreflight(const std::string& kube_context, const config::Value* values);

}  // namespace nimbrel::chart
