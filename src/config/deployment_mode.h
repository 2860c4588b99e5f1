#pragma once
// The deployment mode of the platform. A text kind: the wizard only ever
// produces the three values below, but a caller may pass any text, which
// applying the configuration then rejects.

#include <optional>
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

// The same modes as the command line names them (--deployment-mode), in the
// order messages list them.
struct DeploymentModeFlag {
  std::string_view flag;
  std::string_view mode;
};
inline constexpr DeploymentModeFlag kDeploymentModeFlags[] = {
    {"oss-tenant", kDeploymentModeOSS}, {"saas-tenant", kDeploymentModeSaaS}, {"saas-shared", kDeploymentModeSaaSShared}};

// The mode a --deployment-mode value names; nothing for an unknown value.
inline std::optional<DeploymentMode> DeploymentModeFromFlag(std::string_view flag) {
  for (const auto& known : kDeploymentModeFlags) {
    if (known.flag == flag) return DeploymentMode{std::string(known.mode)};
  }
  return std::nullopt;
}

inline bool IsOSSMode(const DeploymentMode& mode) { return mode.value == kDeploymentModeOSS; }
// "saas" and "saas-shared" together are the SaaS modes.
inline bool IsSaaSMode(const DeploymentMode& mode) {
  return mode.value == kDeploymentModeSaaS || mode.value == kDeploymentModeSaaSShared;
}

}  // namespace nimbrel::config
