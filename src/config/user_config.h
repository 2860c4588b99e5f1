#pragma once
// The user's own settings for nimbrel, kept across runs:
// $XDG_CONFIG_HOME/nimbrel/config.yaml, else ~/.config/nimbrel/config.yaml.
// Today it holds the kube contexts the user allows nimbrel to change:
//
//   allowed_contexts:
//     - staging
//     - team-cluster

#include <string>
#include <vector>

#include "shared/error/error.h"

namespace nimbrel::config {

struct UserConfig {
  std::vector<std::string> AllowedContexts;
};

// Where the file is looked for. A relative XDG_CONFIG_HOME is ignored, as
// the XDG rules ask.
std::string UserConfigPath();

// A missing file is an empty configuration; an unreadable or malformed one
// fails with "malformed configuration file <path>: <what>".
shared::Result<UserConfig> LoadUserConfig(const std::string& path);

}  // namespace nimbrel::config
