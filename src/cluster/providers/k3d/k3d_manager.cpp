/*
 * Turns cluster operations into k3d and kubectl command lines, runs them through the shared
 * executor and maps their results to typed errors or ClusterInfo values. Methods that take a
 * cluster name check it before starting a command, because the name becomes an argument. Creation
 * is the longest path: it lists existing clusters to learn their claimed ports, picks free ones,
 * writes a scratch configuration, runs k3d on it and then switches the kubectl context. Listing is
 * split into a start and a finish, and both the plain listing and the status lookup are built on
 * that pair. The manager keeps no record of clusters, so each answer comes from k3d at the time of
 * the call.
 */
#include "cluster/providers/k3d/k3d_manager.h"

#include <fmt/format.h>

#include "cluster/models/cluster_errors.h"
#include "cluster/models/cluster_name.h"
#include "cluster/providers/k3d/cluster_queries.h"
#include "cluster/providers/k3d/k3d_config_file.h"
#include "cluster/providers/k3d/k3d_listing.h"
#include "cluster/providers/k3d/port_allocator.h"
#include "shared/error/outcome.h"
#include "shared/files/private_file.h"
#include "shared/files/read_file.h"
#include "shared/system/paths.h"
#include "shared/text/strings.h"
#include "shared/ui/terminal.h"

namespace nimbrel::cluster {
namespace {

using shared::Context;
using shared::Error;
using shared::Fail;
using shared::Result;
using shared::Status;

// Must match the number of ports createK3dConfigFile hands to RenderK3dConfig by index; changing
// one means changing the other.
constexpr int kConfigPortCount = 3;

// Every name that goes into a k3d argument list or the configuration file
// passes the cluster-name rule first: "--all" must never reach k3d as a name.
std::optional<Error> ValidateName(const std::string& name) {
  // Tested apart from the rule below so that an empty name gets its own message.
  if (name.empty()) return NewInvalidConfigError("name", name, "cluster name cannot be empty");
  if (!IsUsableClusterName(name)) {
    return NewInvalidConfigError("name", name,
                                 "cluster name may contain only letters, numbers, and hyphens, and must start and end "
                                 "with a letter or number");
  }
  return std::nullopt;
}

// Attached to a creation error only when k3d exited with status 1; other failures carry no such
// hints.
shared::report::Troubleshooting K3dCreateTroubleshooting() {
  return {"k3d cluster creation failed",
          {"Check Docker is running: docker info", "Check available ports: lsof -i :6550",
           "Try with different name: nimbrel cluster create my-test", "Check k3d directly: k3d version"}};
}

// Compares the type exactly, so an empty type is refused here as an unknown provider too.
// CreateCluster tests for empty first to give a clearer message.
std::optional<Error> CheckProvider(const ClusterType& type) {
  if (type != ClusterTypeK3d) return NewProviderNotFoundError(type);
  return std::nullopt;
}

// Listing entries whose name could not be used safely are left out, with
// one warning for all of them.
std::vector<ClusterInfo> UsableClusters(std::vector<ClusterInfo> clusters) {
  // erase_if keeps the order of the remaining entries and returns how many it removed, which is
  // the number the warning shows.
  const auto unusable = std::erase_if(clusters, [](const ClusterInfo& c) { return !IsUsableClusterName(c.Name); });
  if (unusable > 0) {
    shared::ui::Warning(fmt::format("Ignoring {} cluster(s) listed by k3d with a name that is not a valid cluster name",
                                    unusable));
  }
  return clusters;
}

// The executor's error with what k3d said on standard error: the reason
// ("Cannot connect to the Docker daemon") is there, not in the exit status.
Error K3dFailure(const shared::exec::Execution& run) {
  // Blank or whitespace-only standard error adds nothing, so the executor's error is then returned
  // unchanged. Otherwise the text becomes "<status message>: <stderr>", with credentials masked
  // because it ends up in messages shown to the user, and the original error stays wrapped as the
  // cause.
  const std::string_view said = shared::text::TrimSpace(run.result.Stderr);
  if (said.empty()) return run.status.error();
  return Error::Wrapping(
      fmt::format("{}: {}", run.status.error().message(), shared::exec::MaskCredentials(std::string(said))),
      run.status.error());
}

}  // namespace

// The executor is used without a null test by every operation, so callers must pass one. The probe
// falls back to the socket probe here, which is why findAvailablePorts can dereference it
// unchecked.
K3dManager::K3dManager(std::shared_ptr<shared::exec::CommandExecutor> executor, Options options)
    : executor_(std::move(executor)),
      verbose_(options.verbose),
      port_probe_(options.port_probe ? std::move(options.port_probe) : NewSocketPortProbe()),
      temp_dir_(std::move(options.temp_dir)) {}

// Takes the list by value and appends, so the flag lands after the subcommand and its operands:
// {"cluster", "start", "demo"} becomes "cluster start demo --verbose".
std::vector<std::string> K3dManager::k3dArgs(std::vector<std::string> args) const {
  if (verbose_) args.emplace_back("--verbose");
  return args;
}

// All checks of the configuration come before the first side effect, so a rejected one starts no
// process and writes no file. After that the order is fixed: k3d needs the written file, and the
// context can be switched only once the cluster exists.
Status K3dManager::CreateCluster(const Context& ctx, const ClusterConfig& config) {
  if (auto err = ValidateName(config.Name)) return Fail(*err);
  if (config.Type.empty()) return Fail(NewInvalidConfigError("type", config.Type, "cluster type cannot be empty"));
  if (config.NodeCount < 1) {
    return Fail(NewInvalidConfigError("nodeCount", config.NodeCount, "node count must be at least 1"));
  }
  // With the test above this accepts 1 to kMaxNodeCount, both ends included.
  if (config.NodeCount > kMaxNodeCount) {
    return Fail(NewInvalidConfigError("nodeCount", config.NodeCount, NodeCountRangeMessage()));
  }
  if (auto err = CheckProvider(config.Type)) return Fail(*err);
  if (auto version = ValidateK8sVersion(config.K8sVersion); !version) {
    return Fail(NewInvalidConfigError("k8sVersion", config.K8sVersion, version.error().message()));
  }

  // Removed on every way out, an interruption included: a signal cancels
  // `ctx`, which ends k3d, and this call returns normally.
  auto config_file = createK3dConfigFile(ctx, config);
  if (!config_file) {
    return Fail(NewClusterOperationError("create", config.Name,
                                         shared::Wrap("failed to create config file", config_file.error())));
  }
  // Refers into config_file, which has to stay in scope until k3d has ended, since its destruction
  // removes the file.
  const std::filesystem::path& path = config_file->path();

  // The file is read back, so the output shows what k3d will really get. A failed read prints as
  // empty content and does not stop the creation.
  if (verbose_) {
    shared::ui::Print(fmt::format("DEBUG: Config file content for {}:\n{}\n", config.Name, shared::files::ReadFile(path.string()).value_or("")));
  }

  // k3d's own --timeout bounds the creation; ours ends a k3d that does not
  // keep to it.
  shared::exec::ExecuteOptions create;
  create.Command = "k3d";
  create.Args = k3dArgs(
      {"cluster", "create", "--config", path.string(), "--timeout", fmt::format("{}s", kK3dCreateTimeout.count())});
  create.Limit = shared::exec::TimeLimit::kLongStep;
  create.OwnTimeout = kK3dCreateTimeout;
  auto created = executor_->ExecuteWithOptions(ctx, create);
  if (!created.ok()) {
    // Tested before the failure is described: an interrupted run also comes back as not ok, and
    // the caller should see the end of the context rather than a creation error with misleading
    // advice.
    if (ctx.done()) return Fail(shared::EndOf(ctx));
    // k3d itself refused (status 1): the usual causes are worth listing.
    return Fail(NewClusterCreationError(
        config.Name,
        Error::Wrapping(fmt::format("failed to create cluster {}: {}", config.Name, created.status.error().message()),
                        created.status.error()),
        created.result.ExitCode == 1 ? std::optional(K3dCreateTroubleshooting()) : std::nullopt));
  }

  // The cluster exists from here on. A failure below is reported as "context-switch", not as a
  // failed creation, and the cluster is left in place.
  auto kube_context = KubeContext(config.Name);
  if (!kube_context) return Fail(NewClusterOperationError("context-switch", config.Name, kube_context.error()));
  const std::string& context_name = *kube_context;
  auto switched = executor_->Execute(ctx, "kubectl", {"config", "use-context", context_name});
  if (!switched.ok()) {
    if (ctx.done()) return Fail(shared::EndOf(ctx));
    return Fail(NewClusterOperationError(
        "context-switch", config.Name,
        Error::Wrapping(
            fmt::format("failed to switch kubectl context to {}: {}", context_name, switched.status.error().message()),
            switched.status.error())));
  }
  return shared::Ok();
}

Status K3dManager::DeleteCluster(const Context& ctx, const std::string& name, const ClusterType& type,
                                 bool /*force*/) {
  // Stopping and removing a cluster's containers takes as long as Docker
  // needs: no limit but the user's Ctrl+C.
  return runClusterVerb(ctx, "delete", name, type, shared::Duration::zero());
}

Status K3dManager::StartCluster(const Context& ctx, const std::string& name, const ClusterType& type) {
  // A start waits for its servers; one that never come up must not hold the
  // run for ever.
  return runClusterVerb(ctx, "start", name, type, kK3dStartLimit);
}

// `k3d cluster <verb> <name>`, a failure reported as "failed to <verb> cluster <name>: <cause>".
Status K3dManager::runClusterVerb(const Context& ctx, const std::string& verb, const std::string& name,
                                  const ClusterType& type, shared::Duration limit) {
  // Delete and start share these checks and the error shape; they differ only in the verb and the
  // time limit.
  if (auto err = ValidateName(name)) return Fail(*err);
  if (auto err = CheckProvider(type)) return Fail(*err);
  shared::exec::ExecuteOptions options;
  options.Command = "k3d";
  options.Args = k3dArgs({"cluster", verb, name});
  options.Limit = shared::exec::TimeLimit::kLongStep;
  options.Timeout = limit;
  auto run = executor_->ExecuteWithOptions(ctx, options);
  if (!run.ok()) {
    if (ctx.done()) return Fail(shared::EndOf(ctx));
    Error failure = K3dFailure(run);
    // Has to be built before the return below, which moves failure away.
    std::string text = fmt::format("failed to {} cluster {}: {}", verb, name, failure.message());
    return Fail(NewClusterOperationError(verb, name, Error::Wrapping(std::move(text), std::move(failure))));
  }
  return shared::Ok();
}

Result<std::vector<ClusterInfo>> K3dManager::ListClusters(const Context& ctx) {
  return StartListingClusters(ctx).Finish();
}

// Returns without waiting for the result; errors of the run surface in Finish.
K3dManager::PendingList K3dManager::StartListingClusters(const Context& ctx) {
  return PendingList(ctx, executor_->Start(ctx, K3dClusterListQuery()));
}

// Needs the started command it was built with, so it must not be called on a PendingList that has
// been moved from.
Result<std::vector<ClusterInfo>> K3dManager::PendingList::Finish() {
  const auto run = run_->Finish();
  if (!run.ok()) {
    if (ctx_.done()) return Fail(shared::EndOf(ctx_));
    return Fail(shared::Wrap("failed to list clusters", K3dFailure(run)));
  }
  auto listing = ParseK3dClusterList(run.result.Stdout);
  if (!listing) {
    // The parser's complaint alone would not say whose output it was.
    return Fail(shared::Wrap("failed to parse cluster list JSON",
                             shared::Wrap("unreadable output of k3d cluster list", listing.error())));
  }
  // Filtering here means that every caller of the listing sees only names that can be passed back
  // to k3d.
  return UsableClusters(ToClusterInfos(*listing));
}

Result<std::vector<ClusterInfo>> K3dManager::ListAllClusters(const Context& ctx) { return ListClusters(ctx); }

// Looks the name up in a full listing. The filter there uses the same rule as ValidateName, so it
// cannot hide a cluster whose name passed the check.
Result<ClusterInfo> K3dManager::GetClusterStatus(const Context& ctx, const std::string& name) {
  if (auto err = ValidateName(name)) return Fail(*err);
  auto clusters = ListClusters(ctx);
  if (!clusters) return Fail(NewClusterOperationError("status", name, clusters.error()));
  for (ClusterInfo& cluster : *clusters) {
    // The vector is local and dropped on return, so the entry can be moved out of it.
    if (cluster.Name == name) return std::move(cluster);
  }
  // k3d's own wording ("cluster <name> not found"), typed like our lookups.
  return Fail(NewClusterOperationError(
      "status", name, Error::Typed(ErrClusterNotFound(name), fmt::format("cluster {} not found", name))));
}

// Any failed query counts as "not found", whatever its cause; only an ended context is reported
// differently.
Result<ClusterType> K3dManager::DetectClusterType(const Context& ctx, const std::string& name) {
  if (auto err = ValidateName(name)) return Fail(*err);
  auto run = executor_->Query(ctx, "k3d", {"cluster", "get", name});
  if (!run.ok()) {
    if (ctx.done()) return Fail(shared::EndOf(ctx));
    return Fail(NewClusterNotFoundError(name));
  }
  return ClusterType(ClusterTypeK3d);
}

Result<std::string> K3dManager::GetKubeconfig(const Context& ctx, const std::string& name, const ClusterType& type) {
  if (auto err = ValidateName(name)) return Fail(*err);
  if (auto err = CheckProvider(type)) return Fail(*err);
  auto run = executor_->Query(ctx, "k3d", {"kubeconfig", "get", name});
  if (!run.ok()) {
    return Fail(Error::Wrapping(
        fmt::format("failed to get kubeconfig for cluster {}: {}", name, run.status.error().message()),
        run.status.error()));
  }
  // Copied into an owned string because run, which holds the output, ends with this call.
  return std::string(run.result.Stdout.view());
}

Result<shared::files::RemoveOnExit> K3dManager::createK3dConfigFile(const Context& ctx, const ClusterConfig& config) {
  auto ports = findAvailablePorts(ctx, kConfigPortCount);
  if (!ports) return Fail(shared::Wrap("failed to allocate available ports", ports.error()));
  // Guards the three index reads below: with two ports, the third would read past the end.
  if (ports->size() < static_cast<std::size_t>(kConfigPortCount)) {
    return Fail(shared::Wrap("failed to allocate available ports",
                             Error(fmt::format("could not find {} available ports", kConfigPortCount))));
  }
  const std::string content = RenderK3dConfig(config, {(*ports)[0], (*ports)[1], (*ports)[2]});
  const std::filesystem::path dir = temp_dir_.empty() ? std::filesystem::path(shared::system::TempDir()) : temp_dir_;
  return shared::files::CreatePrivateFile(dir, kK3dConfigFilePrefix, ".yaml", content);
}

// Ports claimed by listed clusters are gathered first and passed along with the probe, so the
// choice can take both into account.
Result<std::vector<int>> K3dManager::findAvailablePorts(const Context& ctx, int count) {
  return FindAvailablePorts(count, getUsedPortsByExistingClusters(ctx), *port_probe_);
}

// Works on the raw listing, so a cluster that UsableClusters would drop for its name still has its
// ports counted. A failed run and unreadable output both give an empty set.
std::set<int> K3dManager::getUsedPortsByExistingClusters(const Context& ctx) {
  // The claimed ports are advisory: a listing that fails never fails creation
  // (an interrupt is noticed by the create step right after).
  auto run = executor_->ExecuteWithOptions(ctx, K3dClusterListQuery());
  if (!run.ok()) return {};
  auto listing = ParseK3dClusterList(run.result.Stdout);
  if (!listing) return {};
  return ClaimedHostPorts(*listing);
}

// Leaves the probe and directory options unset, which selects the socket probe and the system's
// temporary directory.
std::unique_ptr<K3dManager> NewK3dManager(std::shared_ptr<shared::exec::CommandExecutor> executor, bool verbose) {
  K3dManager::Options options;
  options.verbose = verbose;
  return std::make_unique<K3dManager>(std::move(executor), std::move(options));
}

std::unique_ptr<K3dManager> CreateClusterManagerWithExecutor(std::shared_ptr<shared::exec::CommandExecutor> executor) {
  return NewK3dManager(std::move(executor), false);
}

}  // namespace nimbrel::cluster
