#pragma once
// `nimbrel bootstrap`: a cluster created without questions, then the chart
// installation on it.

#include <string>
#include <vector>

#include "cli/command.h"
#include "shared/error/error.h"

namespace nimbrel::bootstrap {

inline constexpr const char* kDefaultClusterName = "nimbrel-dev";

// The valid --deployment-mode values, in the order messages list them.
inline const std::vector<std::string> kValidDeploymentModes = {"oss-tenant", "saas-tenant", "saas-shared"};

class Service {
 public:
  // Validates the flags (errors go back to the root as "Error: ..."), then
  // bootstraps; a failure there gets the styled report and ends the process.
  shared::Status Execute(cli::Command& cmd, const std::vector<std::string>& args) const;

 private:
  shared::Status bootstrap(const std::string& cluster_name, const std::string& deployment_mode, bool non_interactive,
                           bool verbose) const;
  shared::Status installChartWithMode(const std::string& cluster_name, const std::string& deployment_mode,
                                      bool non_interactive, bool verbose) const;
};

}  // namespace nimbrel::bootstrap
