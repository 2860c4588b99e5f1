#pragma once
// Reading the environment for `nimbrel status`: every query side by side,
// each read-only (so it runs under --dry-run too) with the quick time limit,
// all aimed at one kube context.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "cluster/models/cluster_info.h"
#include "kube/target.h"
#include "shared/context/context.h"
#include "shared/error/error.h"
#include "shared/exec/command_executor.h"
#include "status/status_view.h"

namespace nimbrel::status {

struct StatusOptions {
  // Its context is the one every kubectl and helm query names; never the
  // current one.
  kube::Target Target;
  std::shared_ptr<shared::exec::CommandExecutor> Executor;
  // The cluster's entry in the provider's listing, read while the queries
  // run; an error is shown in the cluster's place. None for a context that
  // is no k3d cluster: the view has no k3d part then.
  std::function<shared::Result<cluster::ClusterInfo>()> ReadCluster;
  // The values file drift is measured against; none when it does not exist.
  std::filesystem::path ValuesFile;
  std::string LogDirectory;
};

// One reading. Fails only when the context ended: every other failure is
// part of the view.
shared::Result<StatusView> ReadStatus(const shared::Context& ctx, const StatusOptions& options);

// The newest log file in `dir`; empty when there is none.
std::string LastRunLog(const std::string& dir);

}  // namespace nimbrel::status
