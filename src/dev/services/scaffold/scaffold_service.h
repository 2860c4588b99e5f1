#pragma once
// The Skaffold development loop: pick the service's Skaffold configuration,
// pick the cluster, reinstall the charts with ArgoCD's automatic sync off
// (at most 150 seconds), then run `skaffold dev` in the service's directory
// with the terminal attached, up to three times.
//
// Skaffold shares the terminal and the process group with us: Ctrl+C reaches
// it directly and it stops itself (cleaning up what it deployed); we only say
// so. The caller's context (cancelled by the process-wide watcher) ends
// whatever else still runs under it.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cluster/cluster_service.h"
#include "dev/models/scaffold_flags.h"
#include "dev/providers/kubectl/provider.h"
#include "dev/services/scaffold/chart_installer.h"
#include "dev/ui/skaffold_ui.h"
#include "kube/target.h"
#include "shared/context/context.h"
#include "shared/error/error.h"
#include "shared/exec/command_executor.h"

namespace nimbrel::dev::scaffold {

using ServicePicker = std::function<shared::Result<ui::ServiceSelection>()>;

struct ScaffoldOptions {
  bool Verbose = false;
  // Lists the clusters to choose from when none is named. Required unless a
  // name is always given.
  cluster::ClusterLister* Clusters = nullptr;
  // The chosen target (--kube-context), guarded already: nothing is listed
  // or picked, and kubectl and skaffold get its context.
  std::optional<kube::Target> Target;
  // Runs the namespace lookup (kubectl, aimed at the chosen cluster) when no
  // namespace is given, and skaffold attached to the terminal. Required.
  std::shared_ptr<shared::exec::CommandExecutor> Executor;
  // The chart installation; required unless the bootstrap is skipped.
  ChartInstaller InstallCharts;
  std::string Repository;  // handed to the chart installation
  // Default: the discovery's list.
  ServicePicker PickService;
  shared::Duration ChartPhaseLimit = std::chrono::seconds(150);
  shared::Duration SettlePause = std::chrono::milliseconds(100);
  shared::Duration RetryPause = std::chrono::seconds(3);
};

inline constexpr int kSkaffoldAttempts = 3;

class Service {
 public:
  explicit Service(ScaffoldOptions options);

  // Nothing to develop: shared::Reported(1, ...) after the discovery's
  // messages. No cluster: the message, then shared::Reported(1, <ErrNoClusters>).
  // Skaffold failing every attempt: its message, then shared::Reported(1, ...).
  // An interrupted run: shared::Interrupted().
  shared::Status RunScaffoldWorkflow(const shared::Context& ctx, const std::vector<std::string>& args,
                                     const ScaffoldFlags& flags);

 private:
  shared::Result<ui::ServiceSelection> showSkaffoldConfigInfoAndSelectService() const;
  shared::Result<std::string> getClusterName(const std::vector<std::string>& args) const;
  shared::Status runSkaffoldDev(const shared::Context& ctx, const ui::ServiceSelection& selection,
                                const ScaffoldFlags& flags, const std::string& cluster_name);
  std::string determineNamespace(const shared::Context& ctx, const ui::ServiceSelection& selection,
                                 const ScaffoldFlags& flags, const std::string& cluster_name) const;

  // `skaffold dev` arguments for a namespace and kube context (empty: the
  // current one).
  std::vector<std::string> skaffoldArguments(const std::string& namespace_name, const std::string& kube_context) const;

  ScaffoldOptions options_;
  // While Skaffold runs: the first interrupt is announced once.
  std::atomic<bool> is_running_{false};
};

std::unique_ptr<Service> NewService(ScaffoldOptions options);

}  // namespace nimbrel::dev::scaffold
