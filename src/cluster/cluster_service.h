#pragma once
// The one entry point through which the rest of the program works on
// clusters: the k3d provider plus the user-facing side of each operation
// (existence check, spinners, summary boxes, hints, the cluster table).

#include <memory>
#include <string>
#include <vector>

#include "cluster/cleanup/teardown_check.h"
#include "cluster/models/cluster_config.h"
#include "cluster/models/cluster_info.h"
#include "cluster/models/cluster_type.h"
#include "cluster/providers/k3d/k3d_manager.h"
#include "prerequisites/tool_environment.h"
#include "shared/context/context.h"
#include "shared/error/error.h"
#include "shared/exec/command_executor.h"
#include "shared/report/phase_timer.h"

namespace nimbrel::cluster {

// How the bootstrap came to its cluster.
enum class ClusterArrival {
  kCreated,  // this run created it
  kFound,    // it was there and running
  kStarted,  // it was there, stopped, and this run started it
};

// What the chart installation and the developer workflows need to pick a cluster.
class ClusterLister {
 public:
  virtual ~ClusterLister() = default;
  virtual shared::Result<std::vector<ClusterInfo>> ListClusters() = 0;
};

class ClusterService final : public ClusterLister {
 public:
  // `suppress_ui`: non-interactive mode (no spinners, no hints; progress as
  // prefixed messages). Every program runs under `ctx`, the command's
  // context (cancelled when the user interrupts).
  ClusterService(std::unique_ptr<K3dManager> manager, std::shared_ptr<shared::exec::CommandExecutor> executor,
                 bool suppress_ui, shared::Context ctx);

  // An existing cluster of that name is shown and left alone (success). A
  // new one is announced only once k3d lists it.
  shared::Status CreateCluster(const ClusterConfig& config);
  // As CreateCluster, except that an existing cluster whose servers do not
  // all run is started (`k3d cluster start`), and said so; a failed start is
  // the outcome.
  shared::Result<ClusterArrival> UseOrCreateCluster(const ClusterConfig& config);
  shared::Status DeleteCluster(const std::string& name, const ClusterType& type, bool force);
  // After a deletion: what of the cluster is still there.
  shared::Result<TeardownCheck> CheckTeardown(const std::string& name);
  shared::Result<std::vector<ClusterInfo>> ListClusters() override;
  // The listing started now, read by its Finish (K3dManager::PendingList).
  K3dManager::PendingList StartListingClusters();
  shared::Result<ClusterInfo> GetClusterStatus(const std::string& name);
  shared::Result<ClusterType> DetectClusterType(const std::string& name);
  shared::Status CleanupCluster(const std::string& name, const ClusterType& type, bool verbose, bool force);
  // The status screen; "cluster '<name>' not found" for a missing cluster
  // (on a console after a box listing the clusters that do exist).
  shared::Status ShowClusterStatus(const std::string& name, bool detailed, bool skip_apps, bool verbose);
  // Never fails.
  shared::Status DisplayClusterList(const std::vector<ClusterInfo>& clusters, bool quiet, bool verbose);

  [[nodiscard]] K3dManager& manager() { return *manager_; }
  [[nodiscard]] const std::shared_ptr<shared::exec::CommandExecutor>& executor() const { return executor_; }

 private:
  shared::Status createNew(const ClusterConfig& config);
  shared::Status startStopped(const ClusterInfo& info);
  void showExistingCluster(const ClusterInfo& info) const;
  void displayClusterCreationSummary(const ClusterInfo& info) const;
  void showNextSteps(const std::string& name) const;
  void displayDetailedClusterStatus(const ClusterInfo& info, bool detailed);
  void showResourceUsage(const std::string& name);
  void showClusterNotFound(const std::string& name);

  std::unique_ptr<K3dManager> manager_;
  std::shared_ptr<shared::exec::CommandExecutor> executor_;
  bool suppress_ui_;
  shared::Context ctx_;
};

std::unique_ptr<ClusterService> NewClusterService(std::shared_ptr<shared::exec::CommandExecutor> executor,
                                                  shared::Context ctx);
std::unique_ptr<ClusterService> NewClusterServiceSuppressed(std::shared_ptr<shared::exec::CommandExecutor> executor,
                                                            shared::Context ctx);

struct BootstrapClusterOptions {
  std::string Name;  // "nimbrel-dev" when empty
  bool NonInteractive = false;
  // The machine the prerequisite checks look at.
  prerequisites::ToolEnvironment Tools;
  // Runs k3d and kubectl for the cluster phase.
  std::shared_ptr<shared::exec::CommandExecutor> Executor;
  // Hears of the prerequisites and the cluster phase.
  shared::report::PhaseMarks Phases;
};

// The bootstrap command's way to a cluster: logo, prerequisites (installed
// where possible), then UseOrCreateCluster with 3 agents and the default
// image. The cluster phase is finished only when the cluster is there.
shared::Result<ClusterArrival> CreateClusterWithPrerequisitesNonInteractive(const shared::Context& ctx,
                                                                            const BootstrapClusterOptions& options);

// "https://127.0.0.1:<port>" for the API port the cluster really published;
// "https://0.0.0.0:6550" when the listing named none.
std::string APIServerAddress(const ClusterInfo& info);

// "Running" in green when every server runs; otherwise "Stopped (0/1)" or
// "Partial (1/3)" in yellow.
std::string RunningStateText(const ClusterInfo& info);

}  // namespace nimbrel::cluster
