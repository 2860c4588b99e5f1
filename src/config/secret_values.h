#pragma once
// The values of a Helm values file that are secrets: the keys the wizard
// writes tokens and passwords to. Whatever shows a values file to someone
// else (a support bundle) shows it with these replaced; whatever compares
// values (the drift of `status`) shows only that these differ.

#include <string>
#include <string_view>
#include <vector>

#include "config/values_tree.h"

namespace nimbrel::config {

// What a secret value is replaced with.
inline constexpr std::string_view kRedacted = "<redacted>";

// The secret texts `tree` holds (empty ones left out).
std::vector<std::string> SecretValues(const Value& tree);

// Replaces every secret value of `tree` that is set with kRedacted.
void RedactSecrets(Value& tree);

// True for the dotted path of a secret key ("registry.docker.password").
bool IsSecretValuePath(std::string_view dotted_path);

}  // namespace nimbrel::config
