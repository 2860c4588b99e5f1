#pragma once
// Builds the settings of one installation run from the command's choices.

#include <optional>
#include <string>

#include "chart/config/path_resolver.h"
#include "chart/models/chart_install_config.h"
#include "chart/models/installation_request.h"
#include "shared/error/error.h"
#include "shared/system/system_service.h"

namespace nimbrel::chart {

class Service {
 public:
  explicit Service(PathResolver resolver = PathResolver());

  // Creates the log directory (its failure returned as is), then the
  // certificate directory when missing (0755).
  [[nodiscard]] shared::Status Initialize() const;
  // The request's Force, DryRun and Verbose on `cluster_name` with
  // `app_of_apps` (its empty CertDir filled with the certificate
  // directory); Silent and NonInteractive off.
  [[nodiscard]] ChartInstallConfig BuildInstallConfig(const InstallationRequest& req, const std::string& cluster_name,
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

  // The settings of one run on `cluster_name`: the request's switches,
  // branch and certificate directory (empty: the default one), the chart
  // repository `github_repo` (empty: no app-of-apps chart, only ArgoCD), the
  // values file the configuration wrote (`helm_values_path`; empty means
  // "./helm-values.yaml") and the internal `deployment_mode` ("oss", "saas",
  // "saas-shared" or empty). The branch recorded in the values file for the
  // mode wins over the request's. Never fails today; callers check.
  [[nodiscard]] shared::Result<ChartInstallConfig> BuildInstallConfigWithCustomHelmPath(
      const InstallationRequest& req, const std::string& cluster_name, const std::string& github_repo,
      const std::string& helm_values_path, const std::string& deployment_mode) const;

 private:
  // The repository branch the values file records for `deployment_mode`
  // (the SaaS one for "saas-shared", the OSS one otherwise); "" when the
  // file is missing, unreadable, not YAML or has no such text.
  [[nodiscard]] std::string getBranchForDeploymentMode(const std::string& helm_values_path,
                                                       const std::string& deployment_mode) const;

  Service service_;
};

inline Builder NewBuilder() { return Builder(); }

}  // namespace nimbrel::chart
