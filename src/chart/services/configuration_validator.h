#pragma once
// Checks that an existing values file fits the chosen deployment mode before
// a non-interactive installation relies on it. Reads the tree, never changes it.

#include <string>
#include <string_view>

#include "config/chart_configuration.h"
#include "config/values_tree.h"
#include "shared/error/error.h"

namespace nimbrel::chart {

// The values file does not fit the deployment mode; `Mode` is the internal
// mode value that was checked (empty when none was given).
struct ErrConfigurationInvalid final : shared::ErrorKind {
  std::string Mode;
  explicit ErrConfigurationInvalid(std::string mode) : Mode(std::move(mode)) {}
  [[nodiscard]] std::string_view TypeName() const override { return "*errors.ErrConfigurationInvalid"; }
};

class ConfigurationValidator {
 public:
  // The first failed check of the mode ("oss", "saas", "saas-shared").
  [[nodiscard]] shared::Status ValidateConfiguration(const config::ChartConfiguration& config) const;

  // deployment.<type>.enabled is the boolean true.
  [[nodiscard]] bool IsDeploymentEnabled(const config::Value& values, std::string_view deployment_type) const;
  // deployment.<type>.<password_type>.password is a non-blank text.
  [[nodiscard]] bool HasPassword(const config::Value& values, std::string_view deployment_type,
                                 std::string_view password_type) const;
  // registry.ghcr.username and .password are non-blank texts.
  [[nodiscard]] bool HasGHCRCredentials(const config::Value& values) const;

  [[nodiscard]] shared::Status ValidateOSSConfiguration(const config::Value& values) const;
  [[nodiscard]] shared::Status ValidateSaaSConfiguration(const config::Value& values) const;
  [[nodiscard]] shared::Status ValidateSaaSSharedConfiguration(const config::Value& values) const;

 private:
  [[nodiscard]] shared::Status validateSaaS(const config::Value& values, std::string_view mode,
                                            bool needs_config_repository) const;
};

}  // namespace nimbrel::chart
