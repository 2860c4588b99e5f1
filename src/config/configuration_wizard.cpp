/*
 * Runs the dialogue that turns the base Helm values and the user's answers into a
 * ChartConfiguration. Both public entries meet in configureWithMode, which asks for default or
 * interactive configuration and follows one of two paths. Each path loads the base tree, records
 * the mode, runs the SaaS step for a SaaS mode, and ends by applying the recorded answers and
 * writing the temporary file. One ChartConfiguration travels by reference through the steps, which
 * record answers in its optional fields or edit its ExistingValues tree. The first failing step
 * ends the run and its error is passed up.
 */
#include "config/configuration_wizard.h"

#include <fmt/format.h>

#include "shared/ui/prompts.h"
#include "shared/ui/terminal.h"

namespace nimbrel::config {

using shared::Fail;
using shared::Wrap;

namespace {

// The entries of the two opening lists, by position.
enum class DeploymentModeChoice : int { kOSS = 0, kSaaS = 1, kSaaSShared = 2 };
enum class ConfigurationModeChoice : int { kDefault = 0, kInteractive = 1 };

}  // namespace

ConfigurationWizard::ConfigurationWizard(std::shared_ptr<const HelmValuesModifier> modifier,
                                         BranchConfigurator branch, DockerConfigurator docker,
                                         IngressConfigurator ingress)
    : modifier_(std::move(modifier)),
      branch_(std::move(branch)),
      docker_(std::move(docker)),
      ingress_(std::move(ingress)) {}

ConfigurationWizard NewConfigurationWizard() {
  auto modifier = std::make_shared<const HelmValuesModifier>();
  // The pointer is copied into each argument, not moved: argument evaluation order is unspecified,
  // so a move could leave a later factory with an empty pointer.
  return ConfigurationWizard(modifier, NewBranchConfigurator(modifier), NewDockerConfigurator(modifier),
                             NewIngressConfigurator(modifier));
}

shared::Result<ChartConfiguration> ConfigurationWizard::ConfigureHelmValues() {
  auto mode = showDeploymentModeSelection();
  if (!mode) return Fail(mode.error());
  return configureWithMode(*mode);
}

// The mode is not checked here. An unknown text counts as non-SaaS on the way through and is
// rejected only when applyDeploymentMode runs at the end, before the temporary file is written.
shared::Result<ChartConfiguration> ConfigurationWizard::ConfigureHelmValuesWithMode(const DeploymentMode& mode) {
  return configureWithMode(mode);
}

shared::Result<ChartConfiguration> ConfigurationWizard::configureWithMode(const DeploymentMode& mode) {
  auto how = showConfigurationModeSelection();
  if (!how) return Fail(how.error());
  if (*how == kConfigurationModeDefault) return configureWithDefaults(mode);
  return configureInteractive(mode);
}

shared::Result<DeploymentMode> ConfigurationWizard::showDeploymentModeSelection() {
  shared::ui::Info("Select your deployment mode:\n");
  shared::ui::Println();
  auto choice = shared::ui::SelectFromList(
      "Deployment Mode",
      {"OSS Tenant deployment (Default self-hosted version)", "SaaS Tenant deployment", "SaaS Shared deployment"});
  if (!choice) return Fail(choice.error());
  switch (static_cast<DeploymentModeChoice>(choice->index)) {
    case DeploymentModeChoice::kSaaS:
      return DeploymentMode{std::string(kDeploymentModeSaaS)};
    case DeploymentModeChoice::kSaaSShared:
      return DeploymentMode{std::string(kDeploymentModeSaaSShared)};
    // Index 1 gives "saas" and 2 gives "saas-shared"; 0 and an index outside the enum both end at
    // the OSS return below.
    case DeploymentModeChoice::kOSS:
      break;
  }
  return DeploymentMode{std::string(kDeploymentModeOSS)};
}

shared::Result<std::string> ConfigurationWizard::showConfigurationModeSelection() {
  shared::ui::Println();
  shared::ui::Info("How would you like to configure your chart installation?\n");
  shared::ui::Println();
  auto choice = shared::ui::SelectFromList("Configuration Mode", {"Default configuration", "Interactive configuration"});
  if (!choice) return Fail(choice.error());
  // Only index 0 means default; another index counts as interactive.
  return std::string(choice->index == static_cast<int>(ConfigurationModeChoice::kDefault) ? kConfigurationModeDefault
                                                                                         : kConfigurationModeInteractive);
}

// Starts a fresh configuration around the base tree. The tree is moved in, so later steps edit
// this one copy, and TempHelmValuesPath stays empty until the file is written.
shared::Result<ChartConfiguration> ConfigurationWizard::loadBaseValues() {
  auto values = modifier_->LoadOrCreateBaseValues();
  if (!values) return Fail(values.error());
  ChartConfiguration configuration;
  configuration.BaseHelmValuesPath = std::string(kBaseHelmValuesFile);
  configuration.ExistingValues = std::move(*values);
  return configuration;
}

shared::Result<ChartConfiguration> ConfigurationWizard::configureWithDefaults(const DeploymentMode& mode) {
  shared::ui::Info(fmt::format("Using default configuration for {} deployment\n", mode.value));
  auto configuration = loadBaseValues();
  if (!configuration) return Fail(Wrap("failed to load base values", configuration.error()));
  configuration->DeploymentMode = mode;
  configuration->ModifiedSections.emplace_back("deployment");

  if (IsSaaSMode(mode)) {
    if (auto st = configureSaaSDefaults(*configuration); !st) return Fail(Wrap("SaaS configuration failed", st.error()));
  }
  if (auto st = createTemporaryValuesFile(*configuration); !st) {
    return Fail(Wrap("failed to create temporary values file", st.error()));
  }
  return configuration;
}

shared::Result<ChartConfiguration> ConfigurationWizard::configureInteractive(const DeploymentMode& mode) {
  shared::ui::Info(fmt::format("Configuring Helm values for {} deployment\n", mode.value));
  auto configuration = loadBaseValues();
  if (!configuration) return Fail(Wrap("failed to load base values", configuration.error()));
  // The mode has to be recorded before the steps run: the ingress step reads it from the
  // configuration to choose its second entry, and ApplyConfiguration uses it to pick the registry
  // section.
  configuration->DeploymentMode = mode;
  configuration->ModifiedSections.emplace_back("deployment");

  if (IsSaaSMode(mode)) {
    if (auto st = configureSaaSInteractive(*configuration); !st) {
      return Fail(Wrap("SaaS configuration failed", st.error()));
    }
  }
  if (auto st = branch_.Configure(*configuration); !st) return Fail(Wrap("branch configuration failed", st.error()));
  if (auto st = docker_.Configure(*configuration); !st) {
    return Fail(Wrap("docker registry configuration failed", st.error()));
  }
  if (auto st = ingress_.Configure(*configuration); !st) return Fail(Wrap("ingress configuration failed", st.error()));
  if (auto st = createTemporaryValuesFile(*configuration); !st) {
    return Fail(Wrap("failed to create temporary values file", st.error()));
  }
  return configuration;
}

// Finishes both paths. The tree passed for writing is a member of the configuration passed for
// reading; that works because ApplyConfiguration reads only the answer fields, not ExistingValues,
// through the second argument. The path is stored last, so a non-empty TempHelmValuesPath means
// that the write succeeded.
shared::Status ConfigurationWizard::createTemporaryValuesFile(ChartConfiguration& configuration) {
  if (auto st = modifier_->ApplyConfiguration(configuration.ExistingValues, configuration); !st) {
    return Fail(Wrap("failed to apply configuration changes", st.error()));
  }
  auto path = modifier_->CreateTemporaryValuesFile(configuration.ExistingValues);
  if (!path) return Fail(path.error());
  configuration.TempHelmValuesPath = std::move(*path);
  return shared::Ok();
}

}  // namespace nimbrel::config
