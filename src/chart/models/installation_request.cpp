#include "chart/models/installation_request.h"

#include "config/repository_url.h"

namespace nimbrel::chart {

InstallationRequest DefaultInstallationRequest() {
  InstallationRequest request;
  request.GitHubRepo = std::string(config::kOSSTenantChartsRepository);
  request.GitHubBranch = "main";
  return request;
}

}  // namespace nimbrel::chart
