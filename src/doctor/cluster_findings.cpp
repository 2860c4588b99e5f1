/*
 * Turns two finished command runs, k3d's cluster listing and kubectl's context list, into report
 * entries: one check row, a finding per cluster with a usable name and a problem per missing
 * context. The kubeconfig is judged first, since the early returns concern k3d alone. What could
 * not be determined stays unknown and is not counted as missing. The returned ports come from the
 * parsed listing, and the set is empty when there is none to read.
 */
#include "doctor/cluster_findings.h"

#include <algorithm>

#include <fmt/format.h>

#include "cluster/models/cluster_name.h"
#include "cluster/providers/k3d/cluster_queries.h"
#include "cluster/providers/k3d/k3d_listing.h"
#include "shared/error/ending.h"
#include "shared/text/sanitize.h"
#include "shared/text/strings.h"

namespace nimbrel::doctor {
namespace {

constexpr const char* kCheckName = "Kube contexts";

// Call it only for a failed run: it reads status.error().
std::string FailureOf(const shared::exec::Execution& run) {
  return shared::text::ForCell(run.status.error().message());
}

// kubectl says what is wrong with the file on its error output ("error
// loading config file ...: yaml: ..."); the failure only that it failed.
std::string KubectlReason(const shared::exec::Execution& run) {
  // Only the first non-blank line is kept, so the reason stays one line; when kubectl printed
  // nothing there, the run's own error stands in.
  const auto lines = shared::text::NonBlankLines(run.result.Stderr);
  if (lines.empty()) return FailureOf(run);
  return shared::text::ForCell(lines.front());
}

// A kubeconfig kubectl cannot read is a finding of its own, whether or not
// k3d could list its clusters.
void AddKubeconfigProblem(DoctorReport& report, const shared::exec::Execution& contexts) {
  // A time limit says nothing about the file, so no repair is advised for it; AddClusterFindings
  // can still warn in its check row.
  if (contexts.ok() || shared::EndingOf(contexts.status.error()) == shared::Ending::kTimeLimit) return;
  report.Problems.push_back({"kubectl cannot read the kubeconfig: " + KubectlReason(contexts),
                             "Repair the file kubectl names (or move it aside and let "
                             "'k3d kubeconfig merge <cluster> --kubeconfig-merge-default' write a new one)",
                             false});
}

}  // namespace

std::set<int> AddClusterFindings(DoctorReport& report, const std::optional<shared::exec::Execution>& listing,
                                 const std::optional<shared::exec::Execution>& contexts) {
  if (contexts) AddKubeconfigProblem(report, *contexts);
  if (!listing) {
    report.Checks.push_back({kCheckName, CheckStatus::kSkipped, "k3d is not installed"});
    return {};
  }
  if (!listing->ok()) {
    report.Checks.push_back({kCheckName, CheckStatus::kSkipped, "k3d cannot list clusters: " + FailureOf(*listing)});
    return {};
  }
  auto clusters = cluster::ParseK3dClusterList(listing->result.Stdout);
  if (!clusters) {
    const std::string why = shared::text::ForCell(clusters.error().message());
    report.Checks.push_back({kCheckName, CheckStatus::kSkipped, "failed to parse cluster list JSON: " + why});
    return {};
  }

  // An empty optional means the contexts could not be learned; an empty list inside it means
  // kubectl answered and there are none, which makes each cluster's context absent.
  std::optional<std::vector<std::string>> known;
  if (contexts && contexts->ok()) known = cluster::KubeContextNames(contexts->result.Stdout);
  std::vector<std::string> absent;
  for (const cluster::K3dClusterInfo& listed : *clusters) {
    // A name that could not go into an argument list cannot be helped here.
    auto context = cluster::KubeContext(listed.Name);
    if (!context) continue;
    ClusterFinding finding{listed.Name, *context, std::nullopt};
    if (known) finding.InKubeconfig = std::find(known->begin(), known->end(), *context) != known->end();
    // InKubeconfig has three states, and an empty optional does not equal false, so an unknown
    // context is not reported as absent.
    if (finding.InKubeconfig == false) {
      absent.push_back(*context);
      report.Problems.push_back(
          {fmt::format("Cluster {}: its kube context {} is not in the kubeconfig", listed.Name, *context),
           fmt::format("k3d kubeconfig merge {} --kubeconfig-merge-default", listed.Name), false});
    }
    report.Clusters.push_back(std::move(finding));
  }

  if (!known) {
    if (contexts) {
      report.Checks.push_back(
          {kCheckName, CheckStatus::kWarning, "the kubeconfig cannot be read: " + KubectlReason(*contexts)});
    } else {
      report.Checks.push_back({kCheckName, CheckStatus::kSkipped, "kubectl is not installed"});
    }
  } else if (!absent.empty()) {
    report.Checks.push_back(
        {kCheckName, CheckStatus::kWarning, fmt::format("not in the kubeconfig: {}", fmt::join(absent, ", "))});
  } else {
    report.Checks.push_back(
        {kCheckName, CheckStatus::kOk, fmt::format("{} k3d cluster(s), every context in the kubeconfig",
                                                   report.Clusters.size())});
  }
  // The whole parsed list goes in, including clusters skipped above for their names: their host
  // ports matter all the same.
  return cluster::ClaimedHostPorts(*clusters);
}

}  // namespace nimbrel::doctor
