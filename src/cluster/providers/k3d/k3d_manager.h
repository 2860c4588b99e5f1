#pragma once
// The k3d provider: creates, deletes, starts, lists and inspects k3d clusters
// by running k3d and kubectl through the command executor.

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cluster/models/cluster_config.h"
#include "cluster/models/cluster_info.h"
#include "cluster/models/cluster_type.h"
#include "cluster/providers/k3d/port_probe.h"
#include "shared/context/context.h"
#include "shared/error/error.h"
#include "shared/exec/command_executor.h"
#include "shared/files/remove_on_exit.h"

namespace nimbrel::cluster {

// How the scratch configuration given to "k3d cluster create" is named.
inline constexpr std::string_view kK3dConfigFilePrefix = "k3d-config-";

// Image used when a configuration names no Kubernetes version.
inline constexpr std::string_view kDefaultK3sImage = "rancher/k3s:v1.31.5-k3s1";
// Passed to `k3d cluster create --timeout` (as "<seconds>s").
inline constexpr std::chrono::seconds kK3dCreateTimeout{300};
// How long `k3d cluster start` may take before it is taken as not answering.
inline constexpr shared::Duration kK3dStartLimit = std::chrono::minutes(5);

class K3dManager {
 public:
  struct Options {
    bool verbose = false;
    // Host-port probe; the socket probe when null.
    std::shared_ptr<PortProbe> port_probe;
    // Where the configuration file is written; the system's temporary
    // directory when empty.
    std::filesystem::path temp_dir;
  };

  K3dManager(std::shared_ptr<shared::exec::CommandExecutor> executor, Options options);

  // Writes the configuration file (removed again on every way out), runs
  // `k3d cluster create --config <file> --timeout 300s`, then switches the
  // kubectl context to k3d-<name>.
  shared::Status CreateCluster(const shared::Context& ctx, const ClusterConfig& config);
  // `force` changes nothing for k3d.
  shared::Status DeleteCluster(const shared::Context& ctx, const std::string& name, const ClusterType& type,
                               bool force);
  shared::Status StartCluster(const shared::Context& ctx, const std::string& name, const ClusterType& type);
  shared::Result<std::vector<ClusterInfo>> ListClusters(const shared::Context& ctx);
  // The same listing, started now and read by Finish: a caller with other
  // work (the tool check) does it while k3d answers. Dropped unfinished,
  // the listing is ended.
  class PendingList {
   public:
    PendingList(shared::Context ctx, std::unique_ptr<shared::exec::StartedCommand> run)
        : ctx_(std::move(ctx)), run_(std::move(run)) {}
    shared::Result<std::vector<ClusterInfo>> Finish();

   private:
    shared::Context ctx_;
    std::unique_ptr<shared::exec::StartedCommand> run_;
  };
  PendingList StartListingClusters(const shared::Context& ctx);
  shared::Result<std::vector<ClusterInfo>> ListAllClusters(const shared::Context& ctx);
  // The cluster of exactly this name (case-sensitive); ErrClusterOperation
  // "status" when listing fails or no cluster matches.
  shared::Result<ClusterInfo> GetClusterStatus(const shared::Context& ctx, const std::string& name);
  // "k3d" when `k3d cluster get <name>` succeeds, ErrClusterNotFound otherwise.
  shared::Result<ClusterType> DetectClusterType(const shared::Context& ctx, const std::string& name);
  shared::Result<std::string> GetKubeconfig(const shared::Context& ctx, const std::string& name,
                                            const ClusterType& type);

 private:
  // Steps of CreateCluster. Returns the path of the written file; the caller removes it.
  // The configuration file, removed when the returned owner goes.
  shared::Result<shared::files::RemoveOnExit> createK3dConfigFile(const shared::Context& ctx,
                                                                  const ClusterConfig& config);
  shared::Result<std::vector<int>> findAvailablePorts(const shared::Context& ctx, int count);
  // Ports other k3d clusters claim; empty when the listing is unavailable.
  std::set<int> getUsedPortsByExistingClusters(const shared::Context& ctx);
  // `limit`: the run's time limit; zero for none of ours.
  shared::Status runClusterVerb(const shared::Context& ctx, const std::string& verb, const std::string& name,
                                const ClusterType& type, shared::Duration limit);
  // The k3d arguments, with "--verbose" appended when verbose.
  std::vector<std::string> k3dArgs(std::vector<std::string> args) const;

  std::shared_ptr<shared::exec::CommandExecutor> executor_;
  bool verbose_;
  std::shared_ptr<PortProbe> port_probe_;
  std::filesystem::path temp_dir_;
};

std::unique_ptr<K3dManager> NewK3dManager(std::shared_ptr<shared::exec::CommandExecutor> executor, bool verbose);
// A manager with verbose off, as every service builds it.
std::unique_ptr<K3dManager> CreateClusterManagerWithExecutor(std::shared_ptr<shared::exec::CommandExecutor> executor);

}  // namespace nimbrel::cluster
