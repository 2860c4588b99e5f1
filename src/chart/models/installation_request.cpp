/*
 * Supplies the default installation request and checks the deployment mode flags, the spelling of
 * the mode first and then whether one is required.
 */
#include "chart/models/installation_request.h"

#include <fmt/format.h>

#include "config/deployment_mode.h"
#include "config/repository_url.h"

namespace nimbrel::chart {

InstallationRequest DefaultInstallationRequest() {
  InstallationRequest request;
  request.GitHubRepo = std::string(config::kOSSTenantChartsRepository);
  request.GitHubBranch = "main";
  return request;
}

shared::Status ValidateDeploymentModeFlags(const std::string& deployment_mode, bool non_interactive) {
  if (!deployment_mode.empty() && !config::DeploymentModeFromFlag(deployment_mode)) {
    return shared::Fail(fmt::format("invalid deployment mode: {}. Valid options: oss-tenant, saas-tenant, saas-shared",
                                    deployment_mode));
  }
  // An empty mode passes the check above, since a wizard can still ask for it; without interaction
  // nobody can answer, so it is refused here.
  if (non_interactive && deployment_mode.empty()) {
    return shared::Fail("--deployment-mode is required when using --non-interactive");
  }
  return shared::Ok();
}

}  // namespace nimbrel::chart
