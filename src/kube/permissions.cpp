/*
 * Lists the create rights an installation needs, turns each into a kubectl question, and reads the
 * answer back from the finished run. An empty namespace_name marks a cluster-wide right
 * throughout: the list sets it, and both the query and the description branch on it.
 */
#include "kube/permissions.h"

#include <fmt/format.h>

#include "kube/kubectl_query.h"
#include "shared/text/go_format.h"
#include "shared/text/strings.h"

namespace nimbrel::kube {

std::vector<Permission> InstallationPermissions(const std::string& argocd_namespace) {
  std::vector<Permission> permissions;
  for (const char* cluster_wide :
       {"namespaces", "customresourcedefinitions.apiextensions.k8s.io", "clusterroles.rbac.authorization.k8s.io",
        "clusterrolebindings.rbac.authorization.k8s.io"}) {
    permissions.push_back({"create", cluster_wide, ""});
  }
  // These nine are asked in the ArgoCD namespace, after the four cluster-wide ones, which makes 13
  // questions per installation.
  for (const char* in_namespace :
       {"deployments.apps", "statefulsets.apps", "services", "secrets", "configmaps", "serviceaccounts",
        "roles.rbac.authorization.k8s.io", "rolebindings.rbac.authorization.k8s.io", "applications.argoproj.io"}) {
    permissions.push_back({"create", in_namespace, argocd_namespace});
  }
  return permissions;
}

shared::exec::ExecuteOptions AccessQuery(const std::string& kube_context, const Permission& permission) {
  std::vector<std::string> args{"auth", "can-i", permission.verb, permission.resource};
  if (permission.namespace_name.empty()) {
    // Without it kubectl asks in the kubeconfig's namespace, where a role
    // binding could answer yes for a change that is not namespaced.
    args.emplace_back("--all-namespaces");
  } else {
    args.emplace_back("-n");
    args.push_back(permission.namespace_name);
  }
  return KubectlQuery(kube_context, std::move(args));
}

Access AccessOf(const shared::exec::Execution& run) {
  if (run.ok()) return Access::kAllowed;
  const std::string_view said = shared::text::TrimSpace(run.result.Stdout);
  // Status 1 alone does not prove a denial, so the printed answer must agree. "no" and "no -
  // reason" match; the space in the prefix keeps a word such as "nothing" from matching. The rest
  // is kUnknown, not a denial.
  if (run.result.ExitCode == 1 && (said == "no" || said.starts_with("no "))) return Access::kDenied;
  return Access::kUnknown;
}

std::string Describe(const Permission& permission) {
  if (permission.namespace_name.empty())
    return fmt::format("{} {} (cluster-wide)", permission.verb, permission.resource);
  return fmt::format("{} {} in namespace {}", permission.verb, permission.resource,
                     shared::text::go_quote(permission.namespace_name));
}

}  // namespace nimbrel::kube
