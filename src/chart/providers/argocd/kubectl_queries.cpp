/*
 * Builds argument lists and runs nothing itself. The output format each query asks for is a
 * contract with the code that reads the answer, so a template and its reader must change together.
 * Context and namespace come from `in`, except for the helm query and the one across all
 * namespaces, which spell out their own. Names are inserted as they are given, so callers check
 * those read from a listing with IsKubernetesName first.
 */
#include "chart/providers/argocd/kubectl_queries.h"

#include "chart/providers/argocd/pod_events.h"
#include "shared/text/dns_names.h"

namespace nimbrel::chart::argocd {

// The options go before `rest` because ArgoCliApps passes a "--" in it: anything behind that
// belongs to the command in the pod and no longer to kubectl.
std::vector<std::string> KubectlQueries::in(const std::string& ns, std::vector<std::string> rest) const {
  std::vector<std::string> args = {"--context", kube_context_, "-n", ns};
  args.insert(args.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
  return args;
}

// A status that is not set yet prints as nothing but keeps its tab, so the fields stay in place.
// Each application ends with one line break, which Manager::parseApplications counts to enforce
// its limit.
std::vector<std::string> KubectlQueries::ListApplications() const {
  return in(kArgoNamespace,
            {"get", kApplicationResource, "-o",
             R"(jsonpath={range .items[*]}{.metadata.name}{"\t"}{.status.health.status}{"\t"}{.status.sync.status}{"\n"}{end})"});
}

std::vector<std::string> KubectlQueries::PlannedApplications() const {
  return in(kArgoNamespace,
            {"get", kApplicationResource, kAppOfApps, "-o", "jsonpath={.status.resources[?(@.kind=='Application')].name}"});
}

std::vector<std::string> KubectlQueries::AppOfAppsSource() const {
  return in(kArgoNamespace, {"get", kApplicationResource, kAppOfApps, "-o", "jsonpath={.spec.source}"});
}

// Prints "Application:web" and the like; the estimate matches on the kind and its colon.
std::vector<std::string> KubectlQueries::AppOfAppsResources() const {
  return in(kArgoNamespace, {"get", kApplicationResource, kAppOfApps, "-o",
                             R"(jsonpath={range .status.resources[*]}{.kind}{":"}{.name}{"\n"}{end})"});
}

// Takes the first matching pod. When there is none, the index makes kubectl fail, and
// Manager::query turns that into an empty name.
std::vector<std::string> KubectlQueries::ServerPod() const {
  return in(kArgoNamespace, {"get", "pod", "-l", kServerSelector, "-o", "jsonpath={.items[0].metadata.name}"});
}

std::vector<std::string> KubectlQueries::ArgoCliApps(const std::string& server_pod) const {
  return in(kArgoNamespace, {"exec", server_pod, "--", "argocd", "app", "list", "-o", "name"});
}

std::vector<std::string> KubectlQueries::ApplicationNames() const {
  return in(kArgoNamespace,
            {"get", kApplicationResource, "-o", R"(jsonpath={range .items[*]}{.metadata.name}{"\n"}{end})"});
}

// Arguments for helm, not kubectl: helm calls the option --kube-context, so `in` cannot be used.
std::vector<std::string> KubectlQueries::HelmAppOfAppsValues() const {
  return {"get", "values", kAppOfApps, "-n", kArgoNamespace, "--kube-context", kube_context_};
}

std::vector<std::string> KubectlQueries::ApplicationSetNames() const {
  return in(kArgoNamespace,
            {"get", kApplicationSetResource, "-o", R"(jsonpath={range .items[*]}{.metadata.name}{"\n"}{end})"});
}

std::vector<std::string> KubectlQueries::TargetNamespace(const std::string& app) const {
  return in(kArgoNamespace, {"get", "app", app, "-o", "jsonpath={.spec.destination.namespace}"});
}

// Also lists pods that finished, since their phase is Succeeded. The restart count is that of the
// first container alone.
std::vector<std::string> KubectlQueries::PodsNotRunning(const std::string& ns) const {
  return in(ns, {"get", "pods", "-o",
                 R"(jsonpath={range .items[?(@.status.phase!="Running")]}{.metadata.name}{"\t"}{.status.phase}{"\t"}{.status.containerStatuses[0].restartCount}{"\n"}{end})"});
}

// The phase stays Running while a container keeps crashing and restarting, so the restart count is
// printed with the name.
std::vector<std::string> KubectlQueries::RunningPods(const std::string& ns) const {
  return in(ns, {"get", "pods", "-o",
                 R"(jsonpath={range .items[?(@.status.phase=="Running")]}{.metadata.name}{"\t"}{.status.containerStatuses[0].restartCount}{"\n"}{end})"});
}

// No phase contains a '/', so the first one separates the phase from the container states.
std::vector<std::string> KubectlQueries::PodState(const std::string& ns, const std::string& pod) const {
  return in(ns, {"get", "pod", pod, "-o", "jsonpath={.status.phase}{'/'}{.status.containerStatuses[*].state}"});
}

std::vector<std::string> KubectlQueries::PodEvents(const std::string& ns, const std::string& pod) const {
  // Sorted and laid out by ParsePodEvents: kubectl's own sort and columns
  // only know lastTimestamp, which newer events leave empty.
  return in(ns, {"get", "events", "--field-selector", "involvedObject.name=" + pod, "-o", kPodEventsTemplate});
}

std::vector<std::string> KubectlQueries::ApplicationStates() const {
  return in(kArgoNamespace, {"get", kApplicationResource, "-o", "json"});
}

std::vector<std::string> KubectlQueries::WarningEvents() const {
  return {"--context", kube_context_, "get", "events", "--all-namespaces", "--field-selector", "type=Warning",
          "-o", "json"};
}

// The tail applies to each container: a pod with three can give up to 60 lines. The prefix tells
// them apart.
std::vector<std::string> KubectlQueries::PodLogs(const std::string& ns, const std::string& pod) const {
  return in(ns, {"logs", pod, "--tail=20", "--all-containers=true", "--prefix=true"});
}

bool IsKubernetesName(const std::string& name) { return shared::text::IsDnsSubdomain(name); }

}  // namespace nimbrel::chart::argocd
