/*
 * Carries out the cluster commands: it passes the work to a K3dManager and shows progress and
 * results on the terminal. Creating looks the cluster up first; a missing one is created and
 * looked up again before success is announced, while an existing one is shown and, on the
 * bootstrap path, started if its servers are not all running. The context given at construction is
 * used for every manager call, so cancelling it affects them all. With the UI suppressed, spinners
 * become plain lines and the suggestions for next steps are dropped. The function at the end
 * strings together tool checks, service and phase reporting for bootstrap.
 */
#include "cluster/cluster_service.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <optional>
#include <sstream>

#include <fmt/format.h>

#include "cluster/cleanup/cluster_cleanup.h"
#include "cluster/models/cluster_errors.h"
#include "cluster/models/cluster_name.h"
#include "cluster/models/cluster_status_text.h"
#include "cluster/ui/configuration_handler.h"
#include "cluster/ui/display_service.h"
#include "prerequisites/cluster_tools.h"
#include "shared/ui/box.h"
#include "shared/ui/logo.h"
#include "shared/ui/screens.h"
#include "shared/ui/spinner.h"
#include "shared/ui/style.h"
#include "shared/ui/terminal.h"

namespace nimbrel::cluster {

namespace sui = shared::ui;

namespace {

// One step's progress: a spinner, or a plain line where the UI is
// suppressed; then its ending, as the spinner's last line or a message.
class StepProgress {
 public:
  // The choice made here holds for the whole step: the other methods look only at whether a
  // spinner exists.
  StepProgress(bool suppress_ui, const std::string& text) {
    if (suppress_ui) {
      sui::Info(text);
    } else {
      spinner_.emplace(text);
    }
  }
  // Prints nothing without a spinner; the callers return the error, which carries the failure
  // onward.
  void Fail(const std::string& text) {
    if (spinner_) spinner_->Fail(text);
  }
  void Success(const std::string& text) {
    if (spinner_) {
      spinner_->Success(text);
    } else {
      sui::Success(text);
    }
  }
  // Ends the spinner without a line of its own: the caller shows the outcome.
  void Stop() {
    if (spinner_) spinner_->Stop();
  }

 private:
  // Empty exactly when the UI is suppressed.
  std::optional<sui::Spinner> spinner_;
};

// The lambda takes unsigned char because std::toupper is undefined for negative values, which a
// plain char can hold for non-ASCII bytes.
std::string Upper(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

// Shown when the cluster information carries no API port.
constexpr std::string_view kFallbackAPIAddress = "https://0.0.0.0:6550";

}  // namespace

std::string APIServerAddress(const ClusterInfo& info) {
  if (info.APIPort > 0) return fmt::format("https://127.0.0.1:{}", info.APIPort);
  return std::string(kFallbackAPIAddress);
}

std::string RunningStateText(const ClusterInfo& info) {
  if (AllServersRunning(info.Status)) return sui::Green("Running");
  // Searching from position 0 only makes this a prefix test, and the slash belongs to it: "0/3" is
  // Stopped, while "1/3" is Partial and "10/12" is not taken for zero.
  const bool none_running = info.Status.rfind("0/", 0) == 0;
  return sui::Yellow(fmt::format("{} ({})", none_running ? "Stopped" : "Partial", info.Status));
}

ClusterService::ClusterService(std::unique_ptr<K3dManager> manager,
                               std::shared_ptr<shared::exec::CommandExecutor> executor, bool suppress_ui,
                               shared::Context ctx)
    : manager_(std::move(manager)), executor_(std::move(executor)), suppress_ui_(suppress_ui), ctx_(std::move(ctx)) {}

std::unique_ptr<ClusterService> NewClusterService(std::shared_ptr<shared::exec::CommandExecutor> executor,
                                                  shared::Context ctx) {
  // The manager has to be made before the next line moves the executor into the service; swapped
  // round, it would be handed an empty pointer. Both end up sharing one executor.
  auto manager = CreateClusterManagerWithExecutor(executor);
  return std::make_unique<ClusterService>(std::move(manager), std::move(executor), false, std::move(ctx));
}

std::unique_ptr<ClusterService> NewClusterServiceSuppressed(std::shared_ptr<shared::exec::CommandExecutor> executor,
                                                            shared::Context ctx) {
  auto manager = CreateClusterManagerWithExecutor(executor);
  return std::make_unique<ClusterService>(std::move(manager), std::move(executor), true, std::move(ctx));
}

// ---- creation ----

shared::Status ClusterService::CreateCluster(const ClusterConfig& config) {
  // Any failure of the lookup counts as "does not exist": if k3d itself is
  // broken, the creation below reports the real problem.
  if (auto existing = manager_->GetClusterStatus(ctx_, config.Name)) {
    // An existing cluster counts as success whatever its state, and it is not started here;
    // UseOrCreateCluster is the variant that does that.
    showExistingCluster(*existing);
    return shared::Ok();
  }
  return createNew(config);
}

// Makes sure a cluster of this name is there and tells how it came about: created now, found
// running, or found and started. Errors from creating or starting are passed on unchanged.
shared::Result<ClusterArrival> ClusterService::UseOrCreateCluster(const ClusterConfig& config) {
  auto existing = manager_->GetClusterStatus(ctx_, config.Name);
  if (!existing) {
    // A cancelled lookup looks just like a missing cluster, so this check keeps an interrupted run
    // from going on to create one.
    if (ctx_.done()) return shared::Fail(shared::EndOf(ctx_));
    if (auto created = createNew(config); !created) return shared::Fail(created.error());
    return ClusterArrival::kCreated;
  }
  showExistingCluster(*existing);
  // A partly running cluster, such as one with "1/3" servers, is started as well, not only a fully
  // stopped one.
  if (AllServersRunning(existing->Status)) return ClusterArrival::kFound;
  if (auto started = startStopped(*existing); !started) return shared::Fail(started.error());
  return ClusterArrival::kStarted;
}

// Creates the cluster, confirms it with a second lookup and only then reports success. That lookup
// also supplies the node count and API port for the summary.
shared::Status ClusterService::createNew(const ClusterConfig& config) {
  StepProgress progress(suppress_ui_, fmt::format("Creating {} cluster '{}'...", config.Type, config.Name));
  const std::string failed = fmt::format("Failed to create cluster '{}'", config.Name);
  if (auto created = manager_->CreateCluster(ctx_, config); !created) {
    progress.Fail(failed);
    return created;
  }
  // k3d's word alone is not enough: a creation that left no cluster behind
  // would otherwise be announced and fail much later as "no clusters".
  auto info = manager_->GetClusterStatus(ctx_, config.Name);
  if (!info) {
    progress.Fail(failed);
    // An interrupted lookup proves nothing about the cluster, so the context's end is returned
    // instead of claiming that the cluster is missing.
    if (ctx_.done()) return shared::Fail(shared::EndOf(ctx_));
    return shared::Fail(NewClusterCreationError(
        config.Name,
        shared::Wrap(fmt::format("k3d cluster create succeeded but cluster '{}' is not there", config.Name),
                     info.error()),
        std::nullopt));
  }
  progress.Success(fmt::format("Cluster '{}' created successfully", config.Name));
  // The summary box appears in both modes; showNextSteps returns at once when the UI is
  // suppressed.
  displayClusterCreationSummary(*info);
  showNextSteps(config.Name);
  return shared::Ok();
}

// Info.Status is the server count, so "0/1" reads "is stopped (0/1 servers running)". The caller
// has already found that not all servers run.
shared::Status ClusterService::startStopped(const ClusterInfo& info) {
  StepProgress progress(suppress_ui_, fmt::format("Cluster '{}' is stopped ({} servers running): starting it...",
                                                 info.Name, info.Status));
  if (auto started = manager_->StartCluster(ctx_, info.Name, info.Type); !started) {
    progress.Fail(fmt::format("Failed to start cluster '{}'", info.Name));
    return started;
  }
  progress.Success(fmt::format("Cluster '{}' started", info.Name));
  return shared::Ok();
}

void ClusterService::showExistingCluster(const ClusterInfo& info) const {
  sui::Warning(fmt::format("Cluster '{}' already exists!", sui::Cyan(info.Name)));
  sui::Println();
  sui::PrintBox(fmt::format("NAME:     {}\nTYPE:     {}\nSTATUS:   {}\nNODES:    {}\nNETWORK:  k3d-{}",
                            sui::Bold(info.Name), Upper(info.Type), RunningStateText(info), info.NodeCount,
                            info.Name),
                " \u26A0\uFE0F  Cluster Already Running  \u26A0\uFE0F ");
  // The warning and the box are for everyone; the suggestions below only make sense to someone who
  // can choose what to do next.
  if (suppress_ui_) return;
  sui::Println();
  sui::Info("What would you like to do?");
  sui::Println(fmt::format("  • Check status: nimbrel cluster status {}", info.Name));
  sui::Println(fmt::format("  • Delete first: nimbrel cluster delete {}", info.Name));
  sui::Println("  • Use different name: nimbrel cluster create my-new-cluster");
}

void ClusterService::displayClusterCreationSummary(const ClusterInfo& info) const {
  sui::Println();
  sui::PrintBox(fmt::format("NAME:     {}\nTYPE:     {}\nSTATUS:   {}\nNODES:    {}\nNETWORK:  k3d-{}\nAPI:      {}",
                            sui::Bold(info.Name), Upper(info.Type), sui::Green("Ready"), info.NodeCount, info.Name,
                            APIServerAddress(info)),
                " ✅ Cluster Created ");
}

// The cluster name goes only into the status hint; the kubectl hints name no context and so act on
// the current one.
void ClusterService::showNextSteps(const std::string& name) const {
  if (suppress_ui_) return;
  sui::Println();
  sui::Info("🚀 Next Steps:");
  sui::Println("  1. Bootstrap platform:   nimbrel bootstrap");
  sui::Println("  2. Check cluster nodes:  kubectl get nodes");
  sui::Println(fmt::format("  3. View cluster status:  nimbrel cluster status {}", name));
  sui::Println("  4. View running pods:    kubectl get pods -A");
  sui::Println();
}

// ---- deletion, lookups, cleanup ----

shared::Status ClusterService::DeleteCluster(const std::string& name, const ClusterType& type, bool force) {
  // Covers the whole deletion. On failure the manager's error is returned unchanged after the
  // spinner's failure line.
  StepProgress progress(suppress_ui_, fmt::format("Deleting {} cluster '{}'...", type, name));
  auto deleted = manager_->DeleteCluster(ctx_, name, type, force);
  if (!deleted) {
    progress.Fail(fmt::format("Failed to delete cluster '{}'", name));
    return deleted;
  }
  // The success screen is the caller's.
  progress.Stop();
  return shared::Ok();
}

shared::Result<TeardownCheck> ClusterService::CheckTeardown(const std::string& name) {
  // The namespace qualifier is needed: inside the class, the plain name finds this member, which
  // hides the free function.
  return cluster::CheckTeardown(*executor_, ctx_, name);
}

shared::Result<std::vector<ClusterInfo>> ClusterService::ListClusters() { return manager_->ListAllClusters(ctx_); }

K3dManager::PendingList ClusterService::StartListingClusters() { return manager_->StartListingClusters(ctx_); }

shared::Result<ClusterInfo> ClusterService::GetClusterStatus(const std::string& name) {
  return manager_->GetClusterStatus(ctx_, name);
}

shared::Result<ClusterType> ClusterService::DetectClusterType(const std::string& name) {
  return manager_->DetectClusterType(ctx_, name);
}

shared::Status ClusterService::CleanupCluster(const std::string& name, const ClusterType& type, bool verbose,
                                              bool force) {
  // A fresh object for each call, sharing this service's executor and context, so its problem
  // count starts at zero.
  return ClusterCleanup(executor_, ctx_).CleanupCluster(name, type, verbose, force);
}

// ---- status ----

shared::Status ClusterService::ShowClusterStatus(const std::string& name, bool detailed, bool /*skip_apps*/,
                                                 bool /*verbose*/) {
  auto info = manager_->GetClusterStatus(ctx_, name);
  if (!info) {
    // Only a cluster that is really absent gets the not-found treatment. Other failures, such as
    // k3d not running, are wrapped and returned, so they are not mistaken for a mistyped name.
    if (shared::as<ErrClusterNotFound>(info.error()) == nullptr) {
      return shared::Fail(shared::Wrap("failed to get cluster status", info.error()));
    }
    // The box with the available clusters is an aid for a person at a terminal; redirected output
    // leaves it out, and the error is returned either way.
    if (sui::Terminal::Get().IsTerminal()) showClusterNotFound(name);
    return shared::Fail(NewClusterNotFoundError(name));
  }
  displayDetailedClusterStatus(*info, detailed);
  return shared::Ok();
}

void ClusterService::showClusterNotFound(const std::string& name) {
  sui::Println();
  auto clusters = manager_->ListAllClusters(ctx_);
  std::string content;
  if (!clusters || clusters->empty()) {
    content = fmt::format("Cluster '{}' not found\n\nNo clusters available\n\nCreate one: nimbrel cluster create", name);
  } else {
    content = fmt::format("Cluster '{}' not found\n\nAvailable clusters:", name);
    for (const auto& c : *clusters) content += "\n  " + c.Name;
  }
  sui::PrintBox(content, " ❓ Cluster Not Found ");
}

void ClusterService::displayDetailedClusterStatus(const ClusterInfo& info, bool detailed) {
  using namespace std::chrono;
  const auto now = floor<microseconds>(system_clock::now());
  // Worked out once because the address appears both in the box and in the network section.
  const std::string api = APIServerAddress(info);
  sui::Println();
  sui::PrintBox(fmt::format("NAME:     {}\nTYPE:     {}\nSTATUS:   {}\nNODES:    {}\nNETWORK:  k3d-{}\nAPI:      {}\n"
                            "AGE:      {}",
                            sui::Bold(info.Name), Upper(info.Type), StatusText(info.Status), info.NodeCount,
                            info.Name, api, AgeText(info.CreatedAt, now)),
                " 📊 Cluster Status ");
  sui::Println();
  sui::Info("🌐 Network Information:");
  sui::Println(fmt::format("  Network:    k3d-{}", info.Name));
  sui::Println(fmt::format("  API Server: {}", api));
  sui::Println("  Kubeconfig: ~/.kube/config");
  // Runs kubectl against the cluster, which can take a while, so it is left to the detailed view.
  if (detailed) showResourceUsage(info.Name);
  sui::Println();
  sui::Info("⚙️ Management Commands:");
  sui::Println(fmt::format("  Delete cluster:      nimbrel cluster delete {}", info.Name));
  sui::Println("  Access with kubectl: kubectl get nodes");
  sui::Println("  View pods:           kubectl get pods -A");
  sui::Println("  Get cluster info:    kubectl cluster-info");
}

// Real figures from the metrics server k3s ships, never invented ones.
void ClusterService::showResourceUsage(const std::string& name) {
  sui::Println();
  sui::Info("💾 Resource Usage:");
  // Stays empty when the name gives no context, when kubectl fails and when it prints nothing; all
  // three lead to the one message below.
  std::vector<std::string> lines;
  if (auto context = KubeContext(name)) {
    // The explicit context makes the figures come from this cluster, not from whichever one is
    // current.
    auto run = executor_->Execute(ctx_, "kubectl", {"--context", *context, "top", "nodes"},
                                  shared::exec::TimeLimit::kCluster);
    // The output of a failed run is ignored, so a partial table is not shown as real figures.
    std::istringstream in(std::string(run.ok() ? run.result.Stdout.view() : std::string_view()));
    for (std::string line; std::getline(in, line);) {
      while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())) != 0) line.pop_back();
      // Only the end of a line was trimmed, which also removes a carriage return; leading blanks
      // stay, so kubectl's columns remain aligned.
      if (!line.empty()) lines.push_back(std::move(line));
    }
  }
  if (lines.empty()) {
    sui::Println("  Resource metrics are not available yet (the metrics server may still be starting)");
    return;
  }
  for (const auto& line : lines) sui::Println("  " + line);
}

// ---- list ----

shared::Status ClusterService::DisplayClusterList(const std::vector<ClusterInfo>& clusters, bool quiet, bool verbose) {
  if (clusters.empty()) {
    // In quiet mode an empty list prints nothing at all, so a script reading names gets no stray
    // text.
    if (!quiet) {
      sui::ShowNoResourcesMessage("clusters", "list", "nimbrel cluster create", "nimbrel cluster list");
    }
    return shared::Ok();
  }
  // Names alone, one per line and without a header: clusters "dev" and "test" give two lines.
  // Quiet wins over verbose, since this branch returns first.
  if (quiet) {
    std::string names;
    for (const auto& c : clusters) names += c.Name + "\n";
    sui::Print(names);
    return shared::Ok();
  }
  std::vector<ui::ClusterDisplayInfo> rows;
  rows.reserve(clusters.size());
  // The fields are filled by position, so this order must follow ClusterDisplayInfo; the last one
  // is left empty.
  for (const auto& c : clusters) rows.push_back({c.Name, c.Type, c.Status, c.NodeCount, c.CreatedAt, {}});
  ui::DisplayService{}.ShowClusterList(rows);
  if (verbose) {
    sui::Println();
    sui::Info("Use 'nimbrel cluster status <name>' for detailed cluster information");
  }
  return shared::Ok();
}

// ---- the bootstrap command's path ----

shared::Result<ClusterArrival> CreateClusterWithPrerequisitesNonInteractive(const shared::Context& ctx,
                                                                            const BootstrapClusterOptions& options) {
  sui::ShowLogo();
  // Entered before the check, so a missing tool falls within the prerequisites phase. The service
  // is not built until the tools are ready.
  options.Phases.Enter(shared::report::SetupPhase::kPrerequisites);
  if (auto ready = prerequisites::CheckClusterTools(options.Tools, options.NonInteractive); !ready) {
    return shared::Fail(ready.error());
  }
  options.Phases.Enter(shared::report::SetupPhase::kCluster);
  // A non-interactive run gets the suppressed service: plain lines in place of spinners, and no
  // suggestions.
  auto service = options.NonInteractive ? NewClusterServiceSuppressed(options.Executor, ctx)
                                        : NewClusterService(options.Executor, ctx);
  // An empty version selects the provider's default image.
  auto arrived = service->UseOrCreateCluster(
      ClusterConfig{options.Name.empty() ? std::string(ui::kDefaultClusterName) : options.Name,
                    std::string(ClusterTypeK3d), ui::kDefaultNodeCount, ""});
  // The phase is left only on success; after a failure the cluster phase stays the current one.
  if (arrived) options.Phases.Leave();
  return arrived;
}

}  // namespace nimbrel::cluster
