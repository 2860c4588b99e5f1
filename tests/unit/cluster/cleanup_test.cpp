/*
 * Runs ClusterCleanup against a fake executor that answers from scripted rules and keeps the
 * command lines it was given. The tests compare those lines, the captured output and the returned
 * result, so they fix which commands run, in what order, and which failures count as problems. A
 * command without a rule gets the fake's default reply, which the cleanup takes as a success with
 * no output. The last test calls the node name filters directly, without an executor.
 */
#include <gtest/gtest.h>

#include "cluster/cleanup/cluster_cleanup.h"
#include "shared/error/outcome.h"
#include "support/fake_executor.h"
#include "support/output_capture.h"

namespace nimbrel::cluster {
namespace {

using testing::FakeExecutor;
using testing::FakeReply;
using Lines = std::vector<std::string>;

// The full command line for cluster "demo", compared as exact text; a changed flag or format in
// the cleanup must be changed here too.
constexpr std::string_view kPs =
    "docker ps --filter label=k3d.cluster=demo --filter status=running --format {{.Names}}";

std::string PsLine() { return std::string(kPs); }

// The expected commands for one node, in the order they must run. There are five without force;
// force appends the builder prune as a sixth.
Lines Prunes(const std::string& node, bool force) {
  Lines lines{
      "docker exec " + node + " docker image prune -f --all",  "docker exec " + node + " docker container prune -f",
      "docker exec " + node + " docker volume prune -f",       "docker exec " + node + " docker network prune -f",
      "docker exec " + node + " docker system prune -f",
  };
  if (force) lines.push_back("docker exec " + node + " docker builder prune -f --all");
  return lines;
}

// Joins the groups in the order given, which matters because the result is compared as one
// sequence.
Lines Concat(std::initializer_list<Lines> parts) {
  Lines all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(ClusterCleanup, FullRunTargetsTheClusterContext) {
  for (const bool force : {false, true}) {
    SCOPED_TRACE(force ? "force" : "no force");
    auto executor = std::make_shared<FakeExecutor>();
    // The padded name and the blank line check the reading of helm's output: argo-cd must be
    // trimmed, and the empty line must not become a release.
    executor->On("helm list --all-namespaces --short", {0, "\n argo-cd \n\napp-of-apps\n", ""});
    // The filter also returns argo-cd-2. The expected commands uninstall argo-cd alone, so the
    // name has to match in full, and the namespace comes from the matching entry.
    executor->On("helm list --filter argo-cd",
                 {0, R"([{"name":"argo-cd","namespace":"argocd"},{"name":"argo-cd-2","namespace":"other"}])", ""});
    // An empty listing for a release leaves nothing to uninstall, so its list command is followed
    // by no uninstall.
    executor->On("helm list --filter app-of-apps", {0, "[]", ""});
    // A failed lookup means the namespace is missing, and no delete may follow it. The argocd
    // lookup has no rule, succeeds by default and is therefore followed by a delete.
    executor->On("kubectl get namespace nimbrel", {1, "", "NotFound"});
    // Three containers run, but the load balancer is no worker node and must get no prune
    // commands.
    executor->On("docker ps", {0, "k3d-demo-serverlb\nk3d-demo-server-0\nk3d-demo-agent-0\n", ""});

    testing::OutputCapture output;
    ASSERT_TRUE(
        ClusterCleanup(executor, shared::Context::Background()).CleanupCluster("demo", "k3d", /*verbose=*/false, force));
    EXPECT_EQ(output.text(), "");  // quiet unless verbose

    Lines helm{
        "helm list --all-namespaces --short --kube-context k3d-demo",
        "helm list --filter argo-cd --all-namespaces --output json --kube-context k3d-demo",
        force ? "helm uninstall argo-cd --namespace argocd --no-hooks --wait --ignore-not-found --kube-context k3d-demo"
              : "helm uninstall argo-cd --namespace argocd --no-hooks --wait --kube-context k3d-demo",
        "helm list --filter app-of-apps --all-namespaces --output json --kube-context k3d-demo",
    };
    Lines kubectl{
        "kubectl get namespace argocd --context k3d-demo",
        "kubectl delete namespace argocd --ignore-not-found=true --context k3d-demo",
        "kubectl get namespace nimbrel --context k3d-demo",
    };
    // kube-system is looked up and deleted with force, and left alone without it.
    if (force) {
      kubectl.push_back("kubectl get namespace kube-system --context k3d-demo");
      kubectl.push_back("kubectl delete namespace kube-system --ignore-not-found=true --context k3d-demo");
    }
    // One comparison covers the whole run: releases go before namespaces, then the nodes are
    // listed, and one node is pruned completely before the next begins.
    EXPECT_EQ(executor->Lines(),
              Concat({helm, kubectl, {PsLine()}, Prunes("k3d-demo-server-0", force), Prunes("k3d-demo-agent-0", force)}));
  }
}

// A cleanup in which steps failed is not a success: every problem is shown,
// verbose or not, and a summary replaces the success line.
TEST(ClusterCleanup, ProblemsAreShownAndMakeItAFailure) {
  auto executor = std::make_shared<FakeExecutor>();
  executor->On("docker ps", {0, "k3d-demo-server-0\n", ""});
  // The empty pattern catches whatever the rule above did not. It has to come second, or docker ps
  // would fail too and no node would be found to prune.
  executor->On("", {1, "", "down"});
  for (const bool verbose : {false, true}) {
    SCOPED_TRACE(verbose ? "verbose" : "quiet");
    testing::OutputCapture output;
    const auto done = ClusterCleanup(executor, shared::Context::Background()).CleanupCluster("demo", "k3d", verbose, false);
    ASSERT_FALSE(done);
    EXPECT_EQ(shared::ReportedExitCode(done.error()), 1);
    const std::string& text = output.text();
    // The 6 problems are the failed release listing plus the five prunes on the single node. The
    // failed namespace lookups add nothing, since they read as missing namespaces.
    for (const std::string_view expected : {
             "Failed to cleanup Helm releases: failed to list Helm releases: command failed: helm list "
             "--all-namespaces --short --kube-context k3d-demo (exit code: 1): exit status 1",
             "Failed to prune images in node k3d-demo-server-0: command failed: docker exec k3d-demo-server-0 docker "
             "image prune -f --all (exit code: 1): exit status 1",
             "Failed to system prune in node k3d-demo-server-0",
             "Cluster 'demo' cleanup finished with 6 problem(s)",
         }) {
      EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n---\n" << text;
    }
    EXPECT_EQ(text.find("Cleanup completed for cluster: demo"), std::string::npos);
    // Compares two booleans: the starting line must be there when verbose and absent when quiet.
    EXPECT_EQ(text.find("Starting cleanup of cluster: demo") != std::string::npos, verbose);
    // Missing namespaces are skipped silently.
    EXPECT_EQ(text.find("Cleaning up namespace"), std::string::npos);
  }
}

// Release names come from helm's output: one that reads as an option is skipped.
TEST(ClusterCleanup, ReleaseNamesFromHelmAreChecked) {
  auto executor = std::make_shared<FakeExecutor>();
  // Two bad values give the two problems expected below: a release called "--all", and a valid
  // release "ok" whose namespace is "--evil". Either would be read as an option if it reached the
  // helm command line.
  executor->On("helm list --all-namespaces --short", {0, "--all\nok\n", ""});
  executor->On("helm list --filter ok", {0, R"([{"name":"ok","namespace":"--evil"}])", ""});
  testing::OutputCapture output;
  const auto done = ClusterCleanup(executor, shared::Context::Background()).CleanupCluster("demo", "k3d", false, false);
  ASSERT_FALSE(done);
  for (const auto& line : executor->Lines()) EXPECT_EQ(line.find("uninstall"), std::string::npos) << line;
  EXPECT_NE(output.text().find("cleanup finished with 2 problem(s)"), std::string::npos) << output.text();
}

// A release listing nested too deep is unreadable: nothing is uninstalled.
TEST(ClusterCleanup, DeepReleaseListingIsUnreadable) {
  auto executor = std::make_shared<FakeExecutor>();
  executor->On("helm list --all-namespaces --short", {0, "argo-cd\n", ""});
  // A parser that recursed once per bracket would need 300,000 nested calls here and could run out
  // of stack. The brackets are balanced, so depth is what makes the text unusual, not a syntax
  // error.
  const std::size_t depth = 300'000;
  executor->On("helm list --filter argo-cd", {0, R"([{"name":"argo-cd","namespace":"argocd","x":)" +
                                                     std::string(depth, '[') + std::string(depth, ']') + "}]",
                                              ""});
  testing::OutputCapture output;
  (void)ClusterCleanup(executor, shared::Context::Background()).CleanupCluster("demo", "k3d", false, false);
  // The result of the cleanup is discarded above; what counts is that no uninstall was issued.
  for (const auto& line : executor->Lines()) EXPECT_EQ(line.find("uninstall"), std::string::npos) << line;
}

TEST(ClusterCleanup, VerboseMessagesForEmptyCluster) {
  // With no rules, the release and node listings come back empty while the namespace lookups
  // succeed. That is why one run reports no releases, no nodes and yet a deleted namespace.
  auto executor = std::make_shared<FakeExecutor>();
  testing::OutputCapture output;
  ASSERT_TRUE(ClusterCleanup(executor, shared::Context::Background()).CleanupCluster("demo", "k3d", true, false));
  EXPECT_NE(output.text().find("No Helm releases found to cleanup"), std::string::npos);
  EXPECT_NE(output.text().find("No k3d nodes found for cluster: demo"), std::string::npos);
  EXPECT_NE(output.text().find("Deleted namespace: argocd"), std::string::npos);

  auto failing_ps = std::make_shared<FakeExecutor>();
  // An empty node list is fine, but a failed listing is not: it is reported with the command that
  // failed and turns the cleanup into a failure.
  failing_ps->On("docker ps", {1, "", ""});
  output.clear();
  EXPECT_FALSE(ClusterCleanup(failing_ps, shared::Context::Background()).CleanupCluster("demo", "k3d", true, false));
  EXPECT_NE(output.text().find("Failed to discover cluster nodes: failed to list k3d cluster nodes for cluster demo: "
                               "command failed: " +
                               PsLine()),
            std::string::npos)
      << output.text();
}

TEST(ClusterCleanup, UnsupportedTypeRunsNothing) {
  // The type is checked before anything is executed, so even force leaves the command list empty.
  auto executor = std::make_shared<FakeExecutor>();
  const auto done = ClusterCleanup(executor, shared::Context::Background()).CleanupCluster("demo", "gke", true, true);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message(), "cleanup not supported for cluster type: gke");
  EXPECT_TRUE(executor->Lines().empty());
}

TEST(ClusterCleanup, NodeNameFilter) {
  // A name must begin with "k3d-demo-server-" or "k3d-demo-agent-", final dash included. The dash
  // keeps serverlb out, and the full cluster name keeps demo2 out. Nothing is required after the
  // dash, so "k3d-demo-agent-" passes.
  const std::pair<std::string, bool> cases[] = {
      {"k3d-demo-server-0", true},   {"k3d-demo-agent-1", true},   {"k3d-demo-serverlb", false},
      {"k3d-demo-tools", false},     {"k3d-demo2-server-0", false}, {"k3d-demo-server", false},
      {"demo-server-0", false},      {"k3d-demo-agent-", true},     {"", false},
  };
  for (const auto& [container, want] : cases) EXPECT_EQ(IsK3dWorkerNode(container, "demo"), want) << container;

  // Spaces and carriage returns are trimmed, blank lines dropped, and the order of the input is
  // kept.
  EXPECT_EQ(FilterK3dNodes("  k3d-demo-server-0 \r\n\nk3d-demo-serverlb\n  k3d-demo-agent-1\n", "demo"),
            (Lines{"k3d-demo-server-0", "k3d-demo-agent-1"}));
  EXPECT_TRUE(FilterK3dNodes(" \n\t", "demo").empty());
}

}  // namespace
}  // namespace nimbrel::cluster
