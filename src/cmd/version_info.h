#pragma once

#include <string>

namespace nimbrel::cmd {

struct VersionInfo {
  std::string Version;
  std::string Commit;
  std::string Date;
};

// What a build without release stamping reports.
inline const VersionInfo DefaultVersionInfo{"dev", "none", "unknown"};

}  // namespace nimbrel::cmd
