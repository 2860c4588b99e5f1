#pragma once
// The read-only kubectl (and one helm) queries of the readiness wait, each
// bound to the cluster's kube context so that a changed current context
// never redirects them.

#include <string>
#include <utility>
#include <vector>

namespace nimbrel::chart::argocd {

inline constexpr const char* kArgoNamespace = "argocd";
inline constexpr const char* kApplicationResource = "applications.argoproj.io";
inline constexpr const char* kApplicationSetResource = "applicationsets.argoproj.io";
inline constexpr const char* kServerSelector = "app.kubernetes.io/name=argocd-server";
inline constexpr const char* kAppOfApps = "app-of-apps";

class KubectlQueries {
 public:
  // `kube_context` is "k3d-<cluster>"; the caller has validated the cluster name.
  explicit KubectlQueries(std::string kube_context) : kube_context_(std::move(kube_context)) {}

  [[nodiscard]] std::vector<std::string> ListApplications() const;
  [[nodiscard]] std::vector<std::string> PlannedApplications() const;      // estimate 1
  [[nodiscard]] std::vector<std::string> AppOfAppsSource() const;          // source note
  [[nodiscard]] std::vector<std::string> AppOfAppsResources() const;       // estimate 2
  [[nodiscard]] std::vector<std::string> ServerPod() const;                // estimate 3a
  [[nodiscard]] std::vector<std::string> ArgoCliApps(const std::string& server_pod) const;  // estimate 3b
  [[nodiscard]] std::vector<std::string> ApplicationNames() const;         // estimate 4
  [[nodiscard]] std::vector<std::string> HelmAppOfAppsValues() const;      // estimate 5 (helm)
  [[nodiscard]] std::vector<std::string> ApplicationSetNames() const;      // estimate 6
  [[nodiscard]] std::vector<std::string> TargetNamespace(const std::string& app) const;
  [[nodiscard]] std::vector<std::string> PodsNotRunning(const std::string& ns) const;
  [[nodiscard]] std::vector<std::string> RunningPods(const std::string& ns) const;
  [[nodiscard]] std::vector<std::string> PodState(const std::string& ns, const std::string& pod) const;
  [[nodiscard]] std::vector<std::string> PodEvents(const std::string& ns, const std::string& pod) const;
  [[nodiscard]] std::vector<std::string> PodLogs(const std::string& ns, const std::string& pod) const;
  // Every application whole, status included, as JSON.
  [[nodiscard]] std::vector<std::string> ApplicationStates() const;
  // Every warning event of every namespace, as JSON.
  [[nodiscard]] std::vector<std::string> WarningEvents() const;

 private:
  // "--context <ctx> -n <ns>" followed by `rest`.
  [[nodiscard]] std::vector<std::string> in(const std::string& ns, std::vector<std::string> rest) const;
  std::string kube_context_;
};

// Kubernetes object names (DNS-1123 labels and subdomains): lower-case
// letters, digits, '-' and '.', starting and ending with a letter or digit,
// at most 253 bytes. Names read from a listing must pass before they become
// arguments, so none can turn into an option.
bool IsKubernetesName(const std::string& name);

}  // namespace nimbrel::chart::argocd
