#pragma once
// The resolved settings of one chart installation run and the description
// of where the app-of-apps chart comes from.

#include <chrono>
#include <optional>
#include <string>

#include "kube/target.h"
#include "shared/error/error.h"

namespace nimbrel::chart {

// Fixed names of the two Helm releases.
inline constexpr std::string_view kArgoCDNamespace = "argocd";
inline constexpr std::string_view kArgoCDRelease = "argo-cd";
inline constexpr std::string_view kAppOfAppsRelease = "app-of-apps";

struct AppOfAppsConfig {
  // https address. One the user typed may carry credentials; ours never do.
  std::string GitHubRepo;
  std::string GitHubBranch;
  // Read token of a private repository (SaaS-shared charts), kept apart from
  // the address: git receives it only as an authorization header through its
  // environment. Empty: none.
  std::string RepositoryToken;
  // Inside the repository; the copy used for one attempt holds the path of
  // the chart in the local clone instead.
  std::string ChartPath;
  std::string CertDir;
  std::string ValuesFile;  // passed to helm with -f
  std::string Namespace;
  std::chrono::minutes Timeout{0};  // helm --timeout, given to helm as "<minutes>m"

  // "git+<repo without one trailing .git>@<ChartPath>?ref=<GitHubBranch>".
  [[nodiscard]] std::string GetGitURL() const;
};

// OSS-tenant charts, "main", "manifests/app-of-apps", namespace "argocd", "60m".
AppOfAppsConfig NewAppOfAppsConfig();

struct ChartInstallConfig {
  // What messages call the target: the k3d cluster, or the kube context.
  std::string ClusterName;
  // The target chosen with --kube-context; absent: the k3d cluster
  // ClusterName ("k3d-<ClusterName>").
  std::optional<kube::Target> Target;
  bool Force = false;
  bool DryRun = false;
  bool Verbose = false;
  bool Silent = false;  // no spinners: progress as plain messages
  bool NonInteractive = false;
  // Absent: only ArgoCD is installed.
  std::optional<AppOfAppsConfig> AppOfApps;

  [[nodiscard]] bool HasAppOfApps() const { return AppOfApps.has_value() && !AppOfApps->GitHubRepo.empty(); }
};

// The context every kubectl and helm call of the installation is given:
// the chosen target's, else the k3d cluster's (validated either way).
shared::Result<std::string> KubeContextOf(const ChartInstallConfig& config);

// An installed Helm release.
struct ChartInfo {
  std::string Name;
  std::string Namespace;
  std::string Status;
  std::string Version;
  std::string AppVersion;

  friend bool operator==(const ChartInfo&, const ChartInfo&) = default;
};

}  // namespace nimbrel::chart
