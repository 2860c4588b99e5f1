#pragma once
// Wizard step: Docker registry credentials (stored under registry.docker in
// OSS mode, under registry.ghcr in the SaaS modes).

#include <memory>

#include "config/chart_configuration.h"
#include "config/docker_registry_config.h"
#include "config/helm_values_modifier.h"
#include "shared/error/error.h"

namespace nimbrel::config {

class DockerConfigurator {
 public:
  explicit DockerConfigurator(std::shared_ptr<const HelmValuesModifier> modifier) : modifier_(std::move(modifier)) {}
  // Records credentials only when they differ from the file's.
  shared::Status Configure(ChartConfiguration& configuration) const;

 private:
  [[nodiscard]] shared::Result<DockerRegistryConfig> promptForDockerSettings(const DockerRegistryConfig& current) const;

  std::shared_ptr<const HelmValuesModifier> modifier_;
};

DockerConfigurator NewDockerConfigurator(std::shared_ptr<const HelmValuesModifier> modifier);

}  // namespace nimbrel::config
