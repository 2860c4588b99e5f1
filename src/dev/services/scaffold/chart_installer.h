#pragma once
// The chart installation the development loop reinstalls the platform with,
// seen through a function so the developer workflows do not depend on the
// chart subsystem; the command layer supplies the real one.

#include <functional>
#include <string>
#include <vector>

#include "shared/context/context.h"
#include "shared/error/error.h"

namespace nimbrel::dev::scaffold {

struct ChartInstallRequest {
  std::vector<std::string> ClusterArgs;  // the one cluster name
  bool Force = false;
  bool DryRun = false;
  bool Verbose = false;
  std::string Repository;  // the charts repository URL
  std::string Branch = "main";
  std::string CertDir;
  std::string DeploymentMode;  // empty: the installation asks
  bool NonInteractive = false;
};

// Runs the chart prerequisites and the installation under `ctx`; every
// program it starts must end when `ctx` ends.
using ChartInstaller = std::function<shared::Status(const shared::Context& ctx, const ChartInstallRequest& request)>;

}  // namespace nimbrel::dev::scaffold
