#pragma once
// The changes an installation makes to a cluster, as access questions:
// every one is asked before the first change, so a user who lacks some
// learns all of them at once instead of one per failed attempt.

#include <string>
#include <vector>

#include "shared/exec/command_executor.h"

namespace nimbrel::kube {

struct Permission {
  std::string verb;            // "create"
  std::string resource;        // "deployments.apps", "namespaces"
  std::string namespace_name;  // empty: cluster-wide
};

// What installing ArgoCD and the platform's applications creates: the
// namespace, ArgoCD's custom resource definitions and cluster roles, its
// workloads and their objects in `argocd_namespace`, and the applications.
std::vector<Permission> InstallationPermissions(const std::string& argocd_namespace);

// `kubectl auth can-i <verb> <resource> (-n <namespace> | --all-namespaces) --context <context>`.
shared::exec::ExecuteOptions AccessQuery(const std::string& kube_context, const Permission& permission);

enum class Access { kAllowed, kDenied, kUnknown };
// kubectl answers "yes" with status 0 and "no" (maybe with a reason) with
// status 1; any other failure says nothing about the permission.
Access AccessOf(const shared::exec::Execution& run);

// "create namespaces (cluster-wide)", "create deployments.apps in namespace "argocd"".
std::string Describe(const Permission& permission);

}  // namespace nimbrel::kube
