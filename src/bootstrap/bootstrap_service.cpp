#include "bootstrap/bootstrap_service.h"

#include <algorithm>

#include <fmt/format.h>

#include "cluster/cluster_service.h"
#include "shared/report/error_handler.h"
#include "shared/ui/terminal.h"

namespace nimbrel::bootstrap {
namespace {

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\v\f");
  return text.substr(first, last - first + 1);
}

// The command's own --verbose, else the root's; false when neither reads.
bool verboseFlag(cli::Command& cmd) {
  if (auto own = cmd.Flags().GetBool("verbose"); own && *own) return true;
  auto inherited = cmd.Root().PersistentFlags().GetBool("verbose");
  return inherited && *inherited;
}

}  // namespace

shared::Status Service::Execute(cli::Command& cmd, const std::vector<std::string>& args) const {
  const bool verbose = verboseFlag(cmd);
  const std::string deployment_mode = cmd.Flags().GetString("deployment-mode").value_or("");
  const bool non_interactive = cmd.Flags().GetBool("non-interactive").value_or(false);

  if (!deployment_mode.empty() && std::find(kValidDeploymentModes.begin(), kValidDeploymentModes.end(),
                                            deployment_mode) == kValidDeploymentModes.end()) {
    return shared::Fail(fmt::format("invalid deployment mode: {}. Valid options: oss-tenant, saas-tenant, saas-shared",
                                    deployment_mode));
  }
  if (non_interactive && deployment_mode.empty()) {
    return shared::Fail("--deployment-mode is required when using --non-interactive");
  }
  const std::string cluster_name = args.empty() ? std::string() : trimmed(args.front());
  shared::report::HandleGlobalError(bootstrap(cluster_name, deployment_mode, non_interactive, verbose), verbose);
  return shared::Ok();
}

shared::Status Service::bootstrap(const std::string& cluster_name, const std::string& deployment_mode,
                                  bool non_interactive, bool verbose) const {
  const std::string name = cluster_name.empty() ? kDefaultClusterName : cluster_name;
  if (auto created = cluster::CreateClusterWithPrerequisitesNonInteractive(name, verbose, non_interactive);
      !created) {
    return shared::Fail(shared::Wrap("failed to create cluster", created.error()));
  }
  shared::ui::Println();
  shared::ui::Println();
  if (auto installed = installChartWithMode(name, deployment_mode, non_interactive, verbose); !installed) {
    return shared::Fail(shared::Wrap("failed to install charts", installed.error()));
  }
  return shared::Ok();
}

shared::Status Service::installChartWithMode(const std::string& /*cluster_name*/,
                                             const std::string& /*deployment_mode*/, bool /*non_interactive*/,
                                             bool /*verbose*/) const {
  // The ArgoCD and app-of-apps installation is not in this build yet; say so
  // plainly instead of reporting a half-finished environment as ready.
  return shared::Fail("the chart installation is not available in this build yet; the cluster is ready");
}

}  // namespace nimbrel::bootstrap
