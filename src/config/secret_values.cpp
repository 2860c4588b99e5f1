#include "config/secret_values.h"

#include <algorithm>
#include <array>

namespace nimbrel::config {
namespace {

// Where HelmValuesModifier and the ingress configurator put what AskSecret read.
constexpr std::array<std::string_view, 6> kSecretPaths = {
    "registry.docker.password",
    "registry.ghcr.password",
    "deployment.saas.repository.password",
    "deployment.saas.config.password",
    "deployment.oss.ingress.ngrok.credentials.apiKey",
    "deployment.oss.ingress.ngrok.credentials.authtoken",
};

}  // namespace

bool IsSecretValuePath(std::string_view dotted_path) {
  return std::find(kSecretPaths.begin(), kSecretPaths.end(), dotted_path) != kSecretPaths.end();
}

}  // namespace nimbrel::config
