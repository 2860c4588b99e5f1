#pragma once
// The deployment mode of the platform. A text kind: the wizard only ever
// produces the three values below, but a caller may pass any text, which
// applying the configuration then rejects.

#include <string>
#include <string_view>

namespace nimbrel::config {

struct DeploymentMode {
  std::string value;

  friend bool operator==(const DeploymentMode&, const DeploymentMode&) = default;
};

inline constexpr std::string_view kDeploymentModeOSS = "oss";
inline constexpr std::string_view kDeploymentModeSaaS = "saas";
inline constexpr std::string_view kDeploymentModeSaaSShared = "saas-shared";

inline bool IsOSSMode(const DeploymentMode& mode) { return mode.value == kDeploymentModeOSS; }
// "saas" and "saas-shared" together are the SaaS modes.
inline bool IsSaaSMode(const DeploymentMode& mode) {
  return mode.value == kDeploymentModeSaaS || mode.value == kDeploymentModeSaaSShared;
}

}  // namespace nimbrel::config
