#pragma once
// The values the wizard writes as secrets (registry passwords, repository
// read tokens, tunnel credentials), by their dotted path in the values file.
// Whatever shows values to the user shows only that these differ.

#include <string_view>

namespace nimbrel::config {

// True for the dotted path of a secret the wizard writes ("registry.docker.password").
bool IsSecretValuePath(std::string_view dotted_path);

}  // namespace nimbrel::config
