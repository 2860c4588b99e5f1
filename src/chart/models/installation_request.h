#pragma once
// What a command (or the development loop) asks the chart installation to do.

#include <string>
#include <vector>

#include "shared/error/error.h"

namespace nimbrel::chart {

struct InstallationRequest {
  // Positional arguments; the first, if any, names the target cluster.
  std::vector<std::string> Args;
  bool Force = false;  // carried into the settings; no step acts on it
  bool DryRun = false;
  bool Verbose = false;
  // Chart repository, used only when no deployment mode is known (dry run).
  std::string GitHubRepo;
  std::string GitHubBranch;
  // Certificate directory; empty means the default one.
  std::string CertDir;
  // "oss-tenant", "saas-tenant" or "saas-shared"; empty lets the wizard ask.
  std::string DeploymentMode;
  bool NonInteractive = false;
};

// The request bootstrap and the development loop start from: the OSS-tenant
// charts on "main", everything else empty or off.
InstallationRequest DefaultInstallationRequest();

// The commands' check of their mode flags, before anything runs:
// "invalid deployment mode: ..." for a name that is none of the three, and
// "--deployment-mode is required when using --non-interactive".
shared::Status ValidateDeploymentModeFlags(const std::string& deployment_mode, bool non_interactive);

}  // namespace nimbrel::chart
