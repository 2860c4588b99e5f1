/*
 * Turns one StatusView into the JSON text that scripts read. Each helper builds the value of one
 * part from the view alone, and StatusDocument joins the parts and serialises them. The helpers
 * share no state, so their order decides only the order of the keys, which ordered_json keeps as
 * inserted. A part that could not be read keeps its key and has its reason in an error field, so
 * that a reader can rely on the shape.
 */
#include "status/status_document.h"

#include "chart/providers/argocd/application_table.h"
#include "cluster/cluster_service.h"
#include "shared/json/json.h"

namespace nimbrel::status {
namespace {

using Json = nlohmann::ordered_json;

// The view uses an empty string for "not known"; null says so plainly, where "" could pass for a
// real value.
Json OrNull(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

Json ClusterPart(const StatusView& view) {
  const kube::Target& target = view.Target;
  Json part = {{"name", OrNull(target.ClusterName)},
               {"kubeContext", target.Context},
               {"remote", !target.Local},
               {"server", OrNull(target.Server)}};
  // The entry is absent both when its reading failed and when the context has none to read; only
  // the first case sets ClusterError. The three keys are written as null either way.
  if (view.Cluster) {
    const auto& c = *view.Cluster;
    // Servers and agents count together: 1 of 1 servers and 1 of 2 agents running gives running 2,
    // total 3.
    part["nodes"] = {{"running", c.ServersRunning + c.AgentsRunning}, {"total", c.ServersCount + c.AgentsCount}};
    part["apiAddress"] = cluster::APIServerAddress(c);
    part["ports"] = {{"http", c.HTTPPort}, {"https", c.HTTPSPort}};
  } else {
    part["nodes"] = nullptr;
    part["apiAddress"] = nullptr;
    part["ports"] = nullptr;
  }
  part["serverVersion"] = OrNull(view.ServerVersion);
  // One key serves two reads, and the cluster's error goes first; the version's error shows only
  // when the cluster has none.
  part["error"] = OrNull(!view.ClusterError.empty() ? view.ClusterError : view.ServerVersionError);
  return part;
}

Json ReleasesPart(const StatusView& view) {
  Json releases = Json::array();
  for (const auto& r : view.Releases) {
    // "problem" is true exactly when "fix" has entries, because Stuck() tests that list and not
    // the status text.
    releases.push_back({{"name", r.Name},
                        {"namespace", r.Namespace},
                        {"installed", r.Installed},
                        {"chart", OrNull(r.Chart)},
                        {"chartVersion", OrNull(r.ChartVersion)},
                        {"revision", r.Revision},
                        {"status", OrNull(r.Status)},
                        {"lastDeployed", OrNull(r.LastDeployed)},
                        {"problem", r.Stuck()},
                        {"fix", r.Fix}});
  }
  return releases;
}

Json ApplicationsPart(const StatusView& view) {
  Json apps = Json::array();
  for (const auto& a : view.Applications) {
    Json resources = Json::array();
    for (const auto& r : a.Resources) {
      resources.push_back({{"kind", r.Kind},
                           {"namespace", r.Namespace},
                           {"name", r.Name},
                           {"health", r.Health},
                           {"message", r.Message},
                           {"warningEvents", r.Events}});
    }
    // Stays null for an application without a known start of its state. Otherwise the time runs up
    // to ReadAt, not to the moment of printing, so that all ages in a document refer to one
    // instant.
    Json since = nullptr;
    if (a.Since) since = chart::argocd::TimeInState(a.Since, view.ReadAt);
    apps.push_back({{"name", a.Name},
                    {"namespace", OrNull(a.Namespace)},
                    {"parent", OrNull(a.Parent)},
                    {"health", a.Health},
                    {"sync", a.Sync},
                    {"ready", a.IsReady()},
                    {"inStateFor", since},
                    {"conditions", a.Conditions},
                    {"operation", {{"phase", OrNull(a.OperationPhase)}, {"message", OrNull(a.OperationMessage)}}},
                    {"unhealthyResources", a.UnhealthyResources},
                    {"resources", resources}});
  }
  return apps;
}

Json DriftPart(const StatusView& view) {
  // Null for the whole part means that nothing was compared; an object with no entries and a null
  // error means that file and release agree.
  if (view.ValuesFile.empty()) return nullptr;
  Json entries = Json::array();
  for (const auto& d : view.Drift) {
    entries.push_back({{"path", d.Path}, {"kind", DriftKindName(d.Kind)}, {"secret", d.Secret}});
  }
  return {{"valuesFile", view.ValuesFile}, {"error", OrNull(view.DriftError)}, {"entries", entries}};
}

}  // namespace

std::string StatusDocument(const StatusView& view) {
  Json document;
  document["ready"] = view.AllApplicationsReady();
  document["cluster"] = ClusterPart(view);
  document["releases"] = ReleasesPart(view);
  document["releasesError"] = OrNull(view.ReleasesError);
  document["applications"] = ApplicationsPart(view);
  document["applicationsError"] = OrNull(view.ApplicationsError);
  document["drift"] = DriftPart(view);
  document["logs"] = {{"directory", view.LogDirectory}, {"lastRun", OrNull(view.LastLog)}};
  // Command output can hold bytes that are not valid UTF-8, and dump throws on those by default;
  // the replace handler writes U+FFFD in their place. The false leaves non-ASCII characters
  // unescaped.
  return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace nimbrel::status
