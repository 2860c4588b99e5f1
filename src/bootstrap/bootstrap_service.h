#pragma once
// `nimbrel bootstrap`: a cluster created without questions, then the chart
// installation on it.

#include <string>

#include "chart/services/installation_workflow.h"
#include "shared/context/context.h"
#include "shared/error/error.h"

namespace nimbrel::bootstrap {

struct BootstrapOptions {
  std::string ClusterName;     // empty: the default cluster name
  std::string DeploymentMode;  // as on the command line: "oss-tenant", "saas-tenant", "saas-shared" or empty
  bool NonInteractive = false;
  bool Verbose = false;
  // The chart installation's executors; empty: real ones.
  chart::ExecutorFactory NewExecutor;
  // The readiness wait's time scale.
  chart::argocd::WaitTimings WaitTimings;
};

class Service {
 public:
  // Bootstraps; a failure gets the styled report and comes back as an
  // already reported outcome (status 1).
  shared::Status Execute(const shared::Context& ctx, const BootstrapOptions& options) const;

 private:
  shared::Status bootstrap(const shared::Context& ctx, const BootstrapOptions& options) const;
  shared::Status installChartWithMode(const shared::Context& ctx, const std::string& cluster_name,
                                      const BootstrapOptions& options) const;
};

}  // namespace nimbrel::bootstrap
