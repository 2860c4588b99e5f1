#include "doctor/cluster_findings.h"

#include <algorithm>

#include <fmt/format.h>

#include "cluster/models/cluster_name.h"
#include "cluster/providers/k3d/cluster_queries.h"
#include "cluster/providers/k3d/k3d_listing.h"
#include "shared/text/sanitize.h"

namespace nimbrel::doctor {
namespace {

constexpr const char* kCheckName = "Kube contexts";

std::string FailureOf(const shared::exec::Execution& run) {
  return shared::text::ForCell(run.status.error().message());
}

}  // namespace

std::set<int> AddClusterFindings(DoctorReport& report, const std::optional<shared::exec::Execution>& listing,
                                 const std::optional<shared::exec::Execution>& contexts) {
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

  std::optional<std::vector<std::string>> known;
  if (contexts && contexts->ok()) known = cluster::KubeContextNames(contexts->result.Stdout);
  std::vector<std::string> absent;
  for (const cluster::K3dClusterInfo& listed : *clusters) {
    // A name that could not go into an argument list cannot be helped here.
    auto context = cluster::KubeContext(listed.Name);
    if (!context) continue;
    ClusterFinding finding{listed.Name, *context, std::nullopt};
    if (known) finding.InKubeconfig = std::find(known->begin(), known->end(), *context) != known->end();
    if (finding.InKubeconfig == false) {
      absent.push_back(*context);
      report.Problems.push_back(
          {fmt::format("Cluster {}: its kube context {} is not in the kubeconfig", listed.Name, *context),
           fmt::format("k3d kubeconfig merge {} --kubeconfig-merge-default", listed.Name), false});
    }
    report.Clusters.push_back(std::move(finding));
  }

  if (!known) {
    const std::string why = contexts ? "the kubeconfig cannot be read: " + FailureOf(*contexts)
                                     : std::string("kubectl is not installed");
    report.Checks.push_back({kCheckName, CheckStatus::kSkipped, why});
  } else if (!absent.empty()) {
    report.Checks.push_back(
        {kCheckName, CheckStatus::kWarning, fmt::format("not in the kubeconfig: {}", fmt::join(absent, ", "))});
  } else {
    report.Checks.push_back(
        {kCheckName, CheckStatus::kOk, fmt::format("{} k3d cluster(s), every context in the kubeconfig",
                                                   report.Clusters.size())});
  }
  return cluster::ClaimedHostPorts(*clusters);
}

}  // namespace nimbrel::doctor
