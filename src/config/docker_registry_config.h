#pragma once
// Registry credentials: Docker's in OSS mode, GHCR's in the SaaS modes.

#include <string>
#include <string_view>

namespace nimbrel::config {

struct DockerRegistryConfig {
  std::string Username;
  std::string Password;  // secret
  std::string Email;

  friend bool operator==(const DockerRegistryConfig&, const DockerRegistryConfig&) = default;
};

// Shown and compared when no e-mail address is stored; a reserved domain, so
// it can never reach anyone.
inline constexpr std::string_view kPlaceholderEmail = "someone@example.com";
inline constexpr std::string_view kDefaultRegistryUsername = "default";
// Display placeholder for a password that is not stored.
inline constexpr std::string_view kPasswordPlaceholder = "****";

}  // namespace nimbrel::config
