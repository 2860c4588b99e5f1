/*
 * Checks that the Helm values hold what the chosen deployment mode needs before they are used.
 * ValidateConfiguration picks the check by mode, and the two SaaS modes share one routine that
 * differs by a flag. The checks read the values through one path lookup that treats a missing
 * level as absent, so an incomplete file ends in an error message and not in a crash. Nothing is
 * stored or changed.
 */
#include "chart/services/configuration_validator.h"

#include <fmt/format.h>

#include "config/deployment_mode.h"
#include "shared/text/strings.h"

namespace nimbrel::chart {
namespace {

using config::Value;

// The value at a path of mapping keys; nullptr when a level is missing or
// is not a mapping.
const Value* At(const Value& root, std::initializer_list<std::string_view> path) {
  const Value* at = &root;
  for (const std::string_view key : path) {
    // Tested before each step down, since only a mapping has keys to find. With "deployment:
    // true", the path deployment, oss, enabled stops here at the second key. The value at the end
    // of the path is not tested, so callers check its type themselves.
    if (!at->IsMapping()) return nullptr;
    at = at->Find(key);
    if (at == nullptr) return nullptr;
  }
  return at;
}

// A missing value, a value that is not text and a text of nothing but spaces all count as not
// configured.
bool IsNonBlankText(const Value* value) {
  return value != nullptr && value->IsText() && !shared::text::TrimSpace(value->scalar()).empty();
}

// The mode travels in the error's kind, apart from the message the user reads.
shared::Status Invalid(std::string_view mode, std::string message) {
  return shared::Fail(shared::Error::Typed(ErrConfigurationInvalid(std::string(mode)), std::move(message)));
}

}  // namespace

// A missing flag means disabled, the same as one that is not true.
bool ConfigurationValidator::IsDeploymentEnabled(const Value& values, std::string_view deployment_type) const {
  const Value* enabled = At(values, {"deployment", deployment_type, "enabled"});
  return enabled != nullptr && enabled->IsTrue();
}

// `password_type` is the key of the mapping around the password: "saas" with "repository" reads
// deployment.saas.repository.password.
bool ConfigurationValidator::HasPassword(const Value& values, std::string_view deployment_type,
                                         std::string_view password_type) const {
  return IsNonBlankText(At(values, {"deployment", deployment_type, password_type, "password"}));
}

bool ConfigurationValidator::HasGHCRCredentials(const Value& values) const {
  return IsNonBlankText(At(values, {"registry", "ghcr", "username"})) &&
         IsNonBlankText(At(values, {"registry", "ghcr", "password"}));
}

shared::Status ConfigurationValidator::ValidateOSSConfiguration(const Value& values) const {
  if (!IsDeploymentEnabled(values, "oss")) {
    return Invalid(config::kDeploymentModeOSS, "OSS deployment must be enabled in helm-values.yaml");
  }
  return shared::Ok();
}

shared::Status ConfigurationValidator::ValidateSaaSConfiguration(const Value& values) const {
  return validateSaaS(values, config::kDeploymentModeSaaS, true);
}

// Reads the same "saas" section as the plain SaaS check; the mode passed on only makes the error
// name the right one.
shared::Status ConfigurationValidator::ValidateSaaSSharedConfiguration(const Value& values) const {
  return validateSaaS(values, config::kDeploymentModeSaaSShared, false);
}

// The shared mode has no config repository of its own.
shared::Status ConfigurationValidator::validateSaaS(const Value& values, std::string_view mode,
                                                    bool needs_config_repository) const {
  // The checks stop at the first failure, so a user with several gaps learns of them one run at a
  // time, starting with the disabled deployment.
  if (!IsDeploymentEnabled(values, "saas")) {
    return Invalid(mode, "SaaS deployment must be enabled in helm-values.yaml");
  }
  if (!HasPassword(values, "saas", "repository")) {
    return Invalid(mode, "SaaS repository password must be configured in helm-values.yaml");
  }
  if (needs_config_repository && !HasPassword(values, "saas", "config")) {
    return Invalid(mode, "SaaS config repository password must be configured in helm-values.yaml");
  }
  if (!HasGHCRCredentials(values)) {
    return Invalid(mode, "GHCR registry credentials must be configured in helm-values.yaml");
  }
  return shared::Ok();
}

shared::Status ConfigurationValidator::ValidateConfiguration(const config::ChartConfiguration& config) const {
  // There is no mode to name yet, so the error carries an empty one.
  if (!config.DeploymentMode) return Invalid("", "deployment mode is required");
  const std::string& mode = config.DeploymentMode->value;
  const Value& values = config.ExistingValues;
  if (mode == config::kDeploymentModeOSS) return ValidateOSSConfiguration(values);
  if (mode == config::kDeploymentModeSaaS) return ValidateSaaSConfiguration(values);
  if (mode == config::kDeploymentModeSaaSShared) return ValidateSaaSSharedConfiguration(values);
  // A mode without a branch above is refused, so a new mode needs its own check here before it can
  // be installed.
  return Invalid(mode, fmt::format("unknown deployment mode: {}", mode));
}

}  // namespace nimbrel::chart
