#pragma once
// The Helm releases nimbrel installs (ArgoCD and the app-of-apps chart) as
// `helm list --deployed --failed --pending -o json` shows them, and what recovers one that a run
// left half done.

#include <string>
#include <string_view>
#include <vector>

#include "shared/error/error.h"

namespace nimbrel::status {

struct ReleaseState {
  std::string Name;
  std::string Namespace;
  bool Installed = false;
  std::string Chart;         // "argo-cd-8.2.7" as helm lists it
  std::string ChartVersion;  // "8.2.7"
  int Revision = 0;
  std::string Status;        // "deployed", "failed", "pending-install", ...
  std::string LastDeployed;  // as helm prints it
  // For a release left pending or failed: the commands that recover it,
  // in order; empty otherwise.
  std::vector<std::string> Fix;

  [[nodiscard]] bool Stuck() const { return !Fix.empty(); }
};

// Each of `names` (in `ns`) as the listing shows it; one it does not list
// is not installed. Fails on output that is no release list.
shared::Result<std::vector<ReleaseState>> ReadReleases(std::string_view listing_json,
                                                       const std::vector<std::string>& names, const std::string& ns,
                                                       const std::string& kube_context);

// The version part of helm's "<chart>-<version>" ("argo-cd-8.2.7" -> "8.2.7").
std::string ChartVersionOf(std::string_view chart);

}  // namespace nimbrel::status
