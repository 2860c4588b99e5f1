#pragma once
// What the SaaS modes need besides the OSS settings: two repository read
// tokens and the branches of the SaaS and OSS chart repositories.

#include <string>

namespace nimbrel::config {

struct SaaSConfig {
  std::string RepositoryPassword;        // read token, SaaS tenant repository (secret)
  std::string ConfigRepositoryPassword;  // read token, SaaS config repository (secret)
  std::string SaaSBranch;
  std::string OSSBranch;
};

}  // namespace nimbrel::config
