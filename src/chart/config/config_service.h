#pragma once
// Builds the settings of one installation run from the command's choices.

#include <optional>
#include <string>

#include "chart/config/path_resolver.h"
#include "chart/models/chart_install_config.h"
#include "shared/error/error.h"
#include "shared/system/system_service.h"

namespace nimbrel::chart {

// Everything the settings of one run are made from (flags, the cluster, the
// values file the wizard wrote, the internal deployment mode).
struct InstallConfigOptions {
  bool Force = false;
  bool DryRun = false;
  bool Verbose = false;
  bool NonInteractive = false;
  std::string ClusterName;
  // Empty: no app-of-apps chart, only ArgoCD.
  std::string GitHubRepo;
  std::string GitHubBranch;
  // Empty: the default certificate directory.
  std::string CertDir;
  // Values file for the app-of-apps chart and for the branch lookup; empty
  // means "./helm-values.yaml".
  std::string HelmValuesPath;
  // "oss", "saas", "saas-shared" or empty.
  std::string DeploymentMode;
};

class Service {
 public:
  explicit Service(PathResolver resolver = PathResolver());

  // Creates the log directory (its failure returned as is), then the
  // certificate directory when missing (0755).
  [[nodiscard]] shared::Status Initialize() const;
  // The settings with `app_of_apps` (its empty CertDir filled with the
  // certificate directory); Silent and NonInteractive off.
  [[nodiscard]] ChartInstallConfig BuildInstallConfig(const InstallConfigOptions& options,
                                                      std::optional<AppOfAppsConfig> app_of_apps) const;
  [[nodiscard]] std::string GetCertificateDirectory() const { return resolver_.GetCertificateDirectory(); }
  [[nodiscard]] const PathResolver& GetPathResolver() const { return resolver_; }

 private:
  shared::system::SystemService system_;
  PathResolver resolver_;
};

inline Service NewService() { return Service(); }

class Builder {
 public:
  explicit Builder(Service service = Service()) : service_(std::move(service)) {}

  // The settings of one run. The branch recorded in the values file for the
  // mode wins over options.GitHubBranch. Never fails today; callers check.
  [[nodiscard]] shared::Result<ChartInstallConfig> BuildInstallConfigWithCustomHelmPath(
      const InstallConfigOptions& options) const;

  // The repository branch the values file records for `deployment_mode`
  // (the SaaS one for "saas-shared", the OSS one otherwise); "" when the
  // file is missing, unreadable, not YAML or has no such text.
  [[nodiscard]] std::string getBranchForDeploymentMode(const std::string& helm_values_path,
                                                       const std::string& deployment_mode) const;

 private:
  Service service_;
};

inline Builder NewBuilder() { return Builder(); }

}  // namespace nimbrel::chart
