#pragma once
// Before an installation changes anything on a cluster it did not create:
// does the server answer, is its version one we support, may the user make
// every change the installation makes, does the cluster have the memory,
// ingress class and default storage class the platform needs. Every query
// runs side by side; the report holds every finding, so the installation
// can refuse with all problems at once and the doctor can show them all.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/ingress_request.h"
#include "kube/cluster_facts.h"
#include "kube/permissions.h"
#include "shared/context/context.h"
#include "shared/error/error.h"
#include "shared/exec/command_executor.h"

namespace nimbrel::kube {

struct PreflightOptions {
  std::string kube_context;
  std::string argocd_namespace;  // where ArgoCD and the applications go
  // The chart's memory requirement, against the nodes' allocatable memory
  // summed; 0: not checked.
  std::uint64_t required_memory_bytes = 0;
  // The ingress the values ask for; nothing: they ask for none.
  std::optional<config::IngressRequest> ingress;
};

enum class CheckState { kOk, kWarning, kProblem, kSkipped };

struct PreflightCheck {
  std::string name;  // "Kubernetes API", "Kubernetes version", "Permissions", ...
  CheckState state = CheckState::kOk;
  std::string detail;              // one line, clean for the terminal
  std::vector<std::string> items;  // a problem's parts, one line each (every missing permission)
};

struct PreflightReport {
  std::string kube_context;
  ClusterFacts facts;  // as far as the cluster answered
  std::vector<PreflightCheck> checks;
  std::vector<Permission> missing_permissions;

  // No check found a problem (warnings do not block).
  [[nodiscard]] bool Passed() const;
};

// Every query with the time limit of a question to the API server. A
// query's answer that shows a problem becomes a check; a query that did
// not answer within its limit, or a run that was interrupted, ends the
// preflight with that ending (shared::EndingOf) instead.
shared::Result<PreflightReport> Preflight(const shared::Context& ctx, shared::exec::CommandExecutor& executor,
                                          const PreflightOptions& options);

// The installation's refusal when the report did not pass: a plain failure
// (status 1) naming the context and listing every problem, one per line.
shared::Status RequirePassed(const PreflightReport& report);

}  // namespace nimbrel::kube
