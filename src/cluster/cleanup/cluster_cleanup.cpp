/*
 * Empties a k3d cluster in three stages: Helm releases, then namespaces, then Docker data inside
 * the node containers. Helm goes first because by default its release records live in the
 * namespaces, so deleting one of those would take the records along. The stages work through the
 * shared executor and carry on after a failed item, handing it to problem(), which warns and
 * counts in problems_. That count, reset at the start of a run, decides the final status, unless
 * the context has ended, in which case its own error is returned.
 */
#include "cluster/cleanup/cluster_cleanup.h"

#include <array>

#include <fmt/format.h>

#include "cluster/models/cluster_name.h"
#include "shared/error/outcome.h"
#include "shared/json/parse.h"
#include "shared/text/dns_names.h"
#include "shared/text/sanitize.h"
#include "shared/text/strings.h"
#include "shared/ui/terminal.h"

namespace nimbrel::cluster {
namespace {

using shared::Context;
using shared::Status;
using shared::exec::TimeLimit;

// The cleanup's progress messages, printed only in verbose mode. Problems
// are not among them: ClusterCleanup::problem shows every one.
class Reporter {
 public:
  explicit Reporter(bool verbose) : verbose_(verbose) {}
  void Info(const std::string& text) const {
    if (verbose_) shared::ui::Info(text);
  }
  void Success(const std::string& text) const {
    if (verbose_) shared::ui::Success(text);
  }

 private:
  bool verbose_;
};

// The namespace of the first release in `helm list --output json`; empty
// when there is none or the output cannot be read.
std::string FirstReleaseNamespace(std::string_view output) {
  const auto releases = shared::json::Parse(output);
  if (!releases.is_array() || releases.empty() || !releases[0].is_object()) return {};
  // Only the first entry is read: [{"name":"web","namespace":"shop"}] gives "shop". A missing or
  // non-string field gives an empty string, which the caller has to check for.
  const auto ns = releases[0].find("namespace");
  if (ns == releases[0].end() || !ns->is_string()) return {};
  return ns->get<std::string>();
}

// One docker command to run inside a node. The warning is used as a run-time format string, so the
// compiler does not check it: it may hold at most two placeholders, the node first and the error
// second, or formatting throws.
struct PruneStep {
  std::vector<std::string> args;  // after "docker exec <container>"
  std::string_view warning;       // filled with container, error
  // When true, the step is skipped unless the caller asked for force.
  bool force_only;
};

// Built once and shared by all nodes. The -f flags answer docker's confirmation prompt, which
// nobody could answer here. The array size is part of the type, so adding a step means changing it
// in both places.
const std::array<PruneStep, 6>& PruneSteps() {
  static const std::array<PruneStep, 6> kSteps{{
      {{"docker", "image", "prune", "-f", "--all"}, "Failed to prune images in node {}: {}", false},
      {{"docker", "container", "prune", "-f"}, "Failed to prune containers in node {}: {}", false},
      {{"docker", "volume", "prune", "-f"}, "Failed to prune volumes in node {}: {}", false},
      {{"docker", "network", "prune", "-f"}, "Failed to prune networks in node {}: {}", false},
      {{"docker", "system", "prune", "-f"}, "Failed to system prune in node {}: {}", false},
      {{"docker", "builder", "prune", "-f", "--all"}, "Failed to prune build cache in node {}: {}", true},
  }};
  return kSteps;
}

}  // namespace

ClusterCleanup::ClusterCleanup(std::shared_ptr<shared::exec::CommandExecutor> executor, Context ctx)
    : executor_(std::move(executor)), ctx_(std::move(ctx)) {}

void ClusterCleanup::problem(const std::string& text) {
  // A step cut short by an interruption is not a problem of the cluster.
  if (ctx_.done()) return;
  // Counted even when not verbose: this number is what turns the whole cleanup into a failure.
  ++problems_;
  shared::ui::Warning(shared::text::ForTerminal(text));
}

Status ClusterCleanup::CleanupCluster(const std::string& name, const ClusterType& type, bool verbose, bool force) {
  // Refused before any command has run, so another cluster type is left untouched.
  if (type != ClusterTypeK3d) return shared::Fail(fmt::format("cleanup not supported for cluster type: {}", type));
  return cleanupK3dCluster(name, verbose, force);
}

Status ClusterCleanup::cleanupK3dCluster(const std::string& name, bool verbose, bool force) {
  const Reporter say(verbose);
  // Without this reset a second run on the same object would start with the problems of the first.
  problems_ = 0;
  say.Info(fmt::format("Starting cleanup of cluster: {}", name));
  // An error returned by a stage counts as one problem and the next stage still runs. Problems
  // inside a stage were already counted there, so a stage can return success and still make the
  // cleanup fail.
  if (auto done = cleanupHelmReleases(ctx_, name, verbose, force); !done) {
    problem(fmt::format("Failed to cleanup Helm releases: {}", done.error().message()));
  }
  if (auto done = cleanupKubernetesResources(ctx_, name, verbose, force); !done) {
    problem(fmt::format("Failed to cleanup Kubernetes resources: {}", done.error().message()));
  }
  if (auto done = cleanupDockerResources(ctx_, name, verbose, force); !done) {
    problem(fmt::format("Failed to cleanup Docker resources: {}", done.error().message()));
  }
  // An interruption is not a problem of the cluster: it ends the command.
  if (ctx_.done()) return shared::Fail(shared::EndOf(ctx_));
  // Reached only when the context is still live, so an interruption takes precedence over problems
  // counted earlier. Two failed uninstalls and one failed namespace deletion make three problems
  // here.
  if (problems_ > 0) {
    const std::string summary = fmt::format("Cluster '{}' cleanup finished with {} problem(s)", name, problems_);
    shared::ui::Warning(summary);
    return shared::Fail(shared::Reported(1, shared::Error(summary)));
  }
  say.Success(fmt::format("Cleanup completed for cluster: {}", name));
  return shared::Ok();
}

// Lists the release names, looks up the namespace of each and uninstalls it there. Only a bad
// cluster name or a failed listing is returned as an error; trouble with one release goes to
// problem() and the loop moves on.
Status ClusterCleanup::cleanupHelmReleases(const Context& ctx, const std::string& name, bool verbose, bool force) {
  const Reporter say(verbose);
  auto context = KubeContext(name);
  if (!context) return shared::Fail(context.error());
  const std::string& kube_context = *context;
  auto listed = executor_->Query(ctx, "helm", {"list", "--all-namespaces", "--short", "--kube-context", kube_context},
                                 TimeLimit::kCluster);
  if (!listed.ok()) return shared::Fail(shared::Wrap("failed to list Helm releases", listed.status.error()));
  const auto releases = shared::text::NonBlankLines(listed.result.Stdout);
  if (releases.empty()) {
    say.Info("No Helm releases found to cleanup");
    return shared::Ok();
  }
  for (const std::string_view line : releases) {
    const std::string release(line);
    // Release names come from helm's output: one that could be read as an
    // option never reaches an argument list.
    if (!shared::text::IsDnsSubdomain(release)) {
      problem(fmt::format("Skipping Helm release with an unexpected name: {}", release));
      continue;
    }
    say.Info(fmt::format("Uninstalling Helm release: {}", release));
    // The short listing holds names alone, while uninstalling needs a namespace, hence a second
    // query for each release.
    auto info = executor_->Query(
        ctx, "helm",
        {"list", "--filter", release, "--all-namespaces", "--output", "json", "--kube-context", kube_context},
        TimeLimit::kCluster);
    if (!info.ok()) {
      problem(fmt::format("Failed to get info for release {}: {}", release, info.status.error().message()));
      continue;
    }
    const std::string ns = FirstReleaseNamespace(info.result.Stdout);
    if (ns.empty()) continue;
    // The namespace also comes from helm's output and ends up in an argument list, so it passes
    // the same check as the release name.
    if (!shared::text::IsDnsSubdomain(ns)) {
      problem(fmt::format("Skipping Helm release {} in a namespace with an unexpected name: {}", release, ns));
      continue;
    }
    // --no-hooks leaves out the chart's own uninstall hooks, and --wait keeps helm running until
    // the release's resources are gone, so the namespace stage starts after them.
    std::vector<std::string> uninstall{"uninstall", release, "--namespace", ns, "--no-hooks", "--wait"};
    // With force, a release that disappeared since the listing does not count as a problem.
    if (force) uninstall.emplace_back("--ignore-not-found");
    uninstall.insert(uninstall.end(), {"--kube-context", kube_context});
    // helm's own time-out (5 minutes unless told) bounds the wait.
    auto removed = executor_->Execute(ctx, "helm", std::move(uninstall), TimeLimit::kLongStep);
    if (!removed.ok()) {
      problem(fmt::format("Failed to uninstall release {}: {}", release, removed.status.error().message()));
    } else {
      say.Success(fmt::format("Uninstalled Helm release: {}", release));
    }
  }
  return shared::Ok();
}

// Deletes the fixed list of namespaces one after another. Only a bad cluster name is returned as
// an error; a failed deletion is counted through problem() and the next namespace is still tried.
Status ClusterCleanup::cleanupKubernetesResources(const Context& ctx, const std::string& name, bool verbose,
                                                  bool force) {
  const Reporter say(verbose);
  auto context = KubeContext(name);
  if (!context) return shared::Fail(context.error());
  const std::string& kube_context = *context;
  for (const std::string_view ns_view : {"argocd", "nimbrel", "kube-system"}) {
    const std::string ns(ns_view);
    // kube-system holds Kubernetes' own components, so it is included only with force.
    if (ns == "kube-system" && !force) continue;
    // Asked first so that a namespace the cluster does not have is passed over without a progress
    // message.
    if (!executor_->Query(ctx, "kubectl", {"get", "namespace", ns, "--context", kube_context}, TimeLimit::kCluster)
             .ok()) {
      continue;
    }
    say.Info(fmt::format("Cleaning up namespace: {}", ns));
    // Waits while the namespace's finalizers run, however long they take.
    auto deleted = executor_->Execute(
        ctx, "kubectl", {"delete", "namespace", ns, "--ignore-not-found=true", "--context", kube_context},
        TimeLimit::kLongStep);
    if (!deleted.ok()) {
      problem(fmt::format("Failed to delete namespace {}: {}", ns, deleted.status.error().message()));
    } else {
      say.Success(fmt::format("Deleted namespace: {}", ns));
    }
  }
  return shared::Ok();
}

// Runs the prune steps in every running node through docker exec. Its own failures all go to
// problem(), so it returns success even then.
Status ClusterCleanup::cleanupDockerResources(const Context& ctx, const std::string& name, bool verbose, bool force) {
  const Reporter say(verbose);
  say.Info(fmt::format("Cleaning up Docker resources for cluster: {}", name));
  auto nodes = getK3dClusterNodes(ctx, name);
  if (!nodes) {
    problem(fmt::format("Failed to discover cluster nodes: {}", nodes.error().message()));
    // The problem was counted just above; returning an error as well would make cleanupK3dCluster
    // count it a second time.
    return shared::Ok();
  }
  if (nodes->empty()) {
    say.Info(fmt::format("No k3d nodes found for cluster: {}", name));
    return shared::Ok();
  }
  say.Info(fmt::format("Found {} k3d nodes for cluster {}", nodes->size(), name));
  for (const std::string& node : *nodes) {
    say.Info(fmt::format("Cleaning up Docker images in node: {}", node));
    for (const PruneStep& step : PruneSteps()) {
      if (step.force_only && !force) continue;
      // For node k3d-dev-server-0 the first step becomes: docker exec k3d-dev-server-0 docker
      // image prune -f --all.
      std::vector<std::string> args{"exec", node};
      args.insert(args.end(), step.args.begin(), step.args.end());
      // Pruning a node's images takes as long as there are images.
      auto run = executor_->Execute(ctx, "docker", std::move(args), TimeLimit::kLongStep);
      // A failed step does not stop the remaining steps or nodes.
      if (!run.ok()) problem(fmt::format(fmt::runtime(step.warning), node, run.status.error().message()));
    }
  }
  say.Success(fmt::format("Docker cleanup completed for cluster: {}", name));
  return shared::Ok();
}

// Docker narrows the containers by k3d's cluster label and to running ones, since docker exec
// needs a running container; FilterK3dNodes then keeps the servers and agents by name.
shared::Result<std::vector<std::string>> ClusterCleanup::getK3dClusterNodes(const Context& ctx,
                                                                            const std::string& name) {
  // This stage does not go through KubeContext, so it has to reject an empty name itself.
  if (name.empty()) return shared::Fail("cluster name cannot be empty");
  auto listed = executor_->Query(ctx, "docker",
                                 {"ps", "--filter", fmt::format("label=k3d.cluster={}", name), "--filter",
                                    "status=running", "--format", "{{.Names}}"});
  if (!listed.ok()) {
    return shared::Fail(shared::Error::Wrapping(
        fmt::format("failed to list k3d cluster nodes for cluster {}: {}", name, listed.status.error().message()),
        listed.status.error()));
  }
  if (listed.result.Stdout.empty()) return std::vector<std::string>{};
  return FilterK3dNodes(listed.result.Stdout, name);
}

std::vector<std::string> FilterK3dNodes(std::string_view output, std::string_view name) {
  std::vector<std::string> nodes;
  for (const std::string_view line : shared::text::NonBlankLines(output)) {
    if (IsK3dWorkerNode(line, name)) nodes.emplace_back(line);
  }
  return nodes;
}

// For cluster "dev", "k3d-dev-server-0" and "k3d-dev-agent-1" match. "k3d-dev-serverlb", the load
// balancer, does not, because a hyphen must follow "server".
bool IsK3dWorkerNode(std::string_view container, std::string_view name) {
  const std::string prefix = fmt::format("k3d-{}-", name);
  if (!container.starts_with(prefix)) return false;
  const std::string_view rest = container.substr(prefix.size());
  return rest.starts_with("server-") || rest.starts_with("agent-");
}

}  // namespace nimbrel::cluster
