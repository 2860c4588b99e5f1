#pragma once
// What the configuration wizard returns and the installation consumes.

#include <optional>
#include <string>
#include <vector>

#include "config/deployment_mode.h"
#include "config/docker_registry_config.h"
#include "config/ingress_config.h"
#include "config/saas_config.h"
#include "config/values_tree.h"

namespace nimbrel::config {

inline constexpr std::string_view kBaseHelmValuesFile = "helm-values.yaml";
inline constexpr std::string_view kTempHelmValuesFile = "helm-values-tmp.yaml";
// Held by the installation that owns the temporary values file of this
// directory; removed when it ends.
inline constexpr std::string_view kValuesLockFile = ".helm-values.lock";

struct ChartConfiguration {
  std::string BaseHelmValuesPath;
  std::string TempHelmValuesPath;  // empty until written
  // The loaded tree; a null value stands for no tree at all.
  Value ExistingValues;
  // Sections the user changed, in step order (a record only).
  std::vector<std::string> ModifiedSections;
  std::optional<config::DeploymentMode> DeploymentMode;
  std::optional<std::string> Branch;
  std::optional<config::DockerRegistryConfig> DockerRegistry;
  std::optional<config::IngressConfig> IngressConfig;
  std::optional<config::SaaSConfig> SaaSConfig;
};

}  // namespace nimbrel::config
