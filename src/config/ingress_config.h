#pragma once
// How the installed platform is reached, as chosen in the wizard.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel::config {

enum class IngressType { kLocalhost, kNgrok, kGCP };

// "localhost", "ngrok", "gcp".
std::string_view IngressTypeName(IngressType type);

struct NgrokConfig {
  std::string AuthToken;  // tunnel auth token (secret)
  std::string APIKey;     // API key (secret)
  std::string Domain;     // the reserved ngrok domain
  bool UseAllowedIPs = false;
  std::vector<std::string> AllowedIPs;  // CIDR notation, as typed
  bool RegistrationCompleted = false;   // set by no component
  std::chrono::system_clock::time_point RegistrationStartTime{};  // set by no component
};

struct IngressConfig {
  IngressType Type = IngressType::kLocalhost;
  std::optional<NgrokConfig> Ngrok;
};

}  // namespace nimbrel::config
