#pragma once

#include <functional>
#include <string>

namespace nimbrel::cluster {

// One tool the cluster commands need.
struct Requirement {
  std::string Name;     // display name, also listed among missing tools
  std::string Command;  // executable name
  std::function<bool()> IsInstalled;
  std::function<std::string()> InstallHelp;  // one line: "<tool>: <how to get it>"
};

}  // namespace nimbrel::cluster
