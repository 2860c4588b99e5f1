#pragma once
// The configuration dialogue of the chart installation: deployment mode,
// default or interactive configuration, the steps in a fixed order, and
// finally "helm-values-tmp.yaml". Nothing reaches disk before the last step,
// so a failed or interrupted run leaves no file behind.

#include <memory>
#include <string>
#include <tuple>

#include "config/branch_configurator.h"
#include "config/chart_configuration.h"
#include "config/deployment_mode.h"
#include "config/docker_configurator.h"
#include "config/helm_values_modifier.h"
#include "config/ingress_configurator.h"
#include "shared/error/error.h"

namespace nimbrel::config {

// The second selection's result.
inline constexpr std::string_view kConfigurationModeDefault = "default";
inline constexpr std::string_view kConfigurationModeInteractive = "interactive";

// GHCR user name, token and e-mail as answered.
struct GHCRCredentials {
  std::string Username;
  std::string Password;
  std::string Email;
};

class ConfigurationWizard {
 public:
  ConfigurationWizard(std::shared_ptr<const HelmValuesModifier> modifier, BranchConfigurator branch,
                      DockerConfigurator docker, IngressConfigurator ingress);

  // Full run: deployment mode, configuration mode, then the configuration.
  shared::Result<ChartConfiguration> ConfigureHelmValues();
  // The caller already knows the mode ("oss", "saas" or "saas-shared").
  shared::Result<ChartConfiguration> ConfigureHelmValuesWithMode(const DeploymentMode& mode);

 private:
  // Steps, in the order they run.
  shared::Result<DeploymentMode> showDeploymentModeSelection();
  shared::Result<std::string> showConfigurationModeSelection();
  shared::Result<ChartConfiguration> configureWithDefaults(const DeploymentMode& mode);
  shared::Result<ChartConfiguration> configureInteractive(const DeploymentMode& mode);
  shared::Result<ChartConfiguration> loadBaseValues();
  shared::Status createTemporaryValuesFile(ChartConfiguration& configuration);

  // The SaaS step in its two forms and its branch questions.
  shared::Status configureSaaSDefaults(ChartConfiguration& configuration);
  shared::Status configureSaaSInteractive(ChartConfiguration& configuration);
  shared::Result<std::string> configureSaaSBranch(const ChartConfiguration& configuration);
  shared::Result<std::string> configureOSSBranchForSaaS(const ChartConfiguration& configuration);
  // Changes nothing in the configuration; the SaaS step stores the answers.
  shared::Result<GHCRCredentials> configureGHCRCredentials(const ChartConfiguration& configuration);

  // The secrets both SaaS forms ask for first.
  struct SaaSSecrets {
    std::string RepositoryPassword;
    std::string ConfigRepositoryPassword;
    GHCRCredentials Registry;
  };
  shared::Result<SaaSSecrets> askSaaSSecrets(const ChartConfiguration& configuration);
  static void storeSaaSAnswers(ChartConfiguration& configuration, SaaSSecrets secrets, std::string saas_branch,
                               std::string oss_branch);
  shared::Result<ChartConfiguration> configureWithMode(const DeploymentMode& mode);

  std::shared_ptr<const HelmValuesModifier> modifier_;
  BranchConfigurator branch_;
  DockerConfigurator docker_;
  IngressConfigurator ingress_;
};

ConfigurationWizard NewConfigurationWizard();

}  // namespace nimbrel::config
