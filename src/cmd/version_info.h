#pragma once

#include <string>

namespace nimbrel::cmd {

struct VersionInfo {
  std::string Version;
  std::string Commit;
  std::string Date;
};

// Stamped at build time from git (the generated version_info.cpp): the
// project version, the commit and its date; "dev", "none" and "unknown"
// for sources outside a git checkout.
extern const VersionInfo kDefaultVersionInfo;

}  // namespace nimbrel::cmd
