#pragma once
// One reading of the environment: the cluster, the releases nimbrel
// installs, every ArgoCD application with the reasons of those not ready,
// drift from the values file, and the run logs. A part that could not be read
// carries why instead.

#include <optional>
#include <string>
#include <vector>

#include "chart/providers/argocd/application_state.h"
#include "cluster/models/cluster_info.h"
#include "cluster/models/timestamp.h"
#include "kube/target.h"
#include "status/release_state.h"
#include "status/values_drift.h"

namespace nimbrel::status {

struct StatusView {
  kube::Target Target;
  std::optional<cluster::ClusterInfo> Cluster;
  std::string ClusterError;
  std::string ServerVersion;  // "v1.33.1+k3s1"
  std::string ServerVersionError;
  std::vector<ReleaseState> Releases;
  std::string ReleasesError;
  std::vector<chart::argocd::ApplicationState> Applications;
  std::string ApplicationsError;
  // Empty when there is no values file to compare with.
  std::string ValuesFile;
  std::vector<DriftEntry> Drift;
  std::string DriftError;
  std::string LogDirectory;
  std::string LastLog;  // empty when there is none
  cluster::Timestamp::Instant ReadAt{};

  // Every application read, at least one, each Healthy and Synced.
  [[nodiscard]] bool AllApplicationsReady() const;
};

}  // namespace nimbrel::status
