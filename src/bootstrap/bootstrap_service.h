#pragma once
// `nimbrel bootstrap`: a cluster created without questions, then the chart
// installation on it. Running it again continues where an earlier run
// stopped: the cluster is used as it is, the releases are upgraded, the
// configuration and the clone are redone, and the readiness wait starts
// polling at once when the applications exist already; a stopped cluster is
// started first. An environment that is finished already is only checked.
// Every run ends with a summary of its phases and their durations.

#include <optional>
#include <string>
#include <vector>

#include "chart/providers/argocd/application.h"
#include "chart/services/installation_workflow.h"
#include "kube/target.h"
#include "shared/context/context.h"
#include "shared/error/error.h"

namespace nimbrel::bootstrap {

struct BootstrapOptions {
  std::string ClusterName;  // empty: the default cluster name
  // Installs on this kube context instead: no k3d cluster is listed, picked,
  // created or started, and the summary names the context.
  std::optional<kube::Target> Target;
  std::string DeploymentMode;  // as on the command line: "oss-tenant", "saas-tenant", "saas-shared" or empty
  bool NonInteractive = false;
  bool Verbose = false;
  // The summary as one JSON document on standard output (the caller keeps
  // standard output for it) instead of the terminal's lines.
  bool SummaryDocument = false;
  // The seams of the whole run, the chart installation's options: every
  // program of the run goes through its executors (NewExecutor; empty: real
  // ones), the cluster prerequisites look at its machine's tools (Tools;
  // empty: the real machine), the readiness wait keeps its time scale. Its
  // phase marks are replaced by the bootstrap's own.
  chart::WorkflowOptions Installation;
};

class Service {
 public:
  // Bootstraps; a failure gets the styled report and comes back as an
  // already reported outcome (status 1). The summary follows in every case
  // and goes into the run log too.
  shared::Status Execute(const shared::Context& ctx, const BootstrapOptions& options) const;

 private:
  // `already_ready` is set when the environment was finished before this run.
  shared::Status bootstrap(const shared::Context& ctx, const BootstrapOptions& options, const std::string& name,
                           bool& already_ready) const;
  // The cluster phase: a k3d cluster created (or found, or started) and its
  // target; true when this run created it.
  shared::Result<bool> arriveAtCluster(const shared::Context& ctx, const BootstrapOptions& options,
                                       const std::string& name) const;
  shared::Status installChartWithMode(const shared::Context& ctx, const std::string& cluster_name,
                                      const BootstrapOptions& options, bool resume_wait) const;
  void showReadyEnvironment(const std::string& cluster_name, const std::vector<chart::argocd::Application>& apps) const;
};

}  // namespace nimbrel::bootstrap
