#include "config/secret_values.h"

#include <array>
#include <initializer_list>

namespace nimbrel::config {
namespace {

using KeyPath = std::initializer_list<std::string_view>;

// Every key path the wizard writes a secret to (the registry's password
// under either registry section, the SaaS read tokens, the tunnel's keys).
const std::array<KeyPath, 6> kSecretPaths = {{
    {"registry", "docker", "password"},
    {"registry", "ghcr", "password"},
    {"deployment", "saas", "repository", "password"},
    {"deployment", "saas", "config", "password"},
    {"deployment", "oss", "ingress", "ngrok", "credentials", "apiKey"},
    {"deployment", "oss", "ingress", "ngrok", "credentials", "authtoken"},
}};

// The scalar at `path`, or nullptr: a secret key holding a section or a list
// is left to the caller's reading as it is.
template <typename Tree>
Tree* FindScalar(Tree& tree, KeyPath path) {
  Tree* at = &tree;
  for (std::string_view key : path) {
    at = at->Find(key);
    if (at == nullptr) return nullptr;
  }
  return at->IsScalar() ? at : nullptr;
}

}  // namespace

bool IsSecretValuePath(std::string_view dotted_path) {
  for (const KeyPath& path : kSecretPaths) {
    std::string joined;
    for (std::string_view key : path) joined.append(joined.empty() ? "" : ".").append(key);
    if (joined == dotted_path) return true;
  }
  return false;
}

std::vector<std::string> SecretValues(const Value& tree) {
  std::vector<std::string> secrets;
  for (const KeyPath& path : kSecretPaths) {
    if (const Value* value = FindScalar(tree, path); value != nullptr && !value->scalar().empty()) {
      secrets.push_back(value->scalar());
    }
  }
  return secrets;
}

void RedactSecrets(Value& tree) {
  for (const KeyPath& path : kSecretPaths) {
    if (Value* value = FindScalar(tree, path); value != nullptr && !value->scalar().empty()) {
      *value = Value::Text(std::string(kRedacted));
    }
  }
}

}  // namespace nimbrel::config
