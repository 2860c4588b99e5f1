/*
 * Turns the JSON of two kubectl listings into records that tell why an application is not ready.
 * The first parse builds the records and links children to parents; the event parse then hangs
 * warnings on the resources those records hold, so it has to come second. Fields that are missing
 * or of another type read as empty through the path helpers, and only output without an item array
 * fails. Conditions, resources and events are each cut to a small number, while unhealthy
 * resources are counted in full.
 */
#include "chart/providers/argocd/application_state.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <tuple>

#include <fmt/format.h>

#include "shared/json/parse.h"

namespace nimbrel::chart::argocd {
namespace {

using nlohmann::json;

// The text at `path`, or "" when any step is missing or of another type:
// a status field ArgoCD left out says nothing, it is no error.
std::string TextAt(const json& root, std::initializer_list<const char*> path) {
  // A pointer walks down the tree, so no subtree is copied on the way.
  const json* at = &root;
  for (const char* key : path) {
    if (!at->is_object()) return {};
    const auto it = at->find(key);
    if (it == at->end()) return {};
    at = &*it;
  }
  return at->is_string() ? at->get<std::string>() : std::string();
}

// Returns a reference into `root`, which must outlive it, or to a shared empty array, so callers
// can loop over the result without a check.
const json& ArrayAt(const json& root, std::initializer_list<const char*> path) {
  static const json kEmpty = json::array();
  const json* at = &root;
  for (const char* key : path) {
    if (!at->is_object()) return kEmpty;
    const auto it = at->find(key);
    if (it == at->end()) return kEmpty;
    at = &*it;
  }
  return at->is_array() ? *at : kEmpty;
}

std::optional<cluster::Timestamp> TimeAt(const json& root, std::initializer_list<const char*> path) {
  const std::string text = TextAt(root, path);
  if (text.empty()) return std::nullopt;
  auto parsed = cluster::ParseRFC3339(text);
  // An unreadable time counts as none, which lets the caller try its next source.
  if (!parsed) return std::nullopt;
  return *parsed;
}

std::string OrUnknown(std::string text) { return text.empty() ? "Unknown" : text; }

ApplicationState ReadApplication(const json& item) {
  ApplicationState app;
  app.Name = TextAt(item, {"metadata", "name"});
  app.Health = OrUnknown(TextAt(item, {"status", "health", "status"}));
  app.Sync = OrUnknown(TextAt(item, {"status", "sync", "status"}));
  app.Namespace = TextAt(item, {"spec", "destination", "namespace"});
  // Newer ArgoCD records when the health last changed; older ones only when
  // they last looked or last acted.
  app.Since = TimeAt(item, {"status", "health", "lastTransitionTime"});
  if (!app.Since) app.Since = TimeAt(item, {"status", "operationState", "finishedAt"});
  if (!app.Since) app.Since = TimeAt(item, {"status", "reconciledAt"});
  for (const json& condition : ArrayAt(item, {"status", "conditions"})) {
    if (app.Conditions.size() == kMaxConditions) break;
    app.Conditions.push_back(fmt::format("{}: {}", TextAt(condition, {"type"}), TextAt(condition, {"message"})));
  }
  app.OperationPhase = TextAt(item, {"status", "operationState", "phase"});
  app.OperationMessage = TextAt(item, {"status", "operationState", "message"});
  for (const json& resource : ArrayAt(item, {"status", "resources"})) {
    const std::string health = TextAt(resource, {"health", "status"});
    // A resource without a health (a ConfigMap, a Service) has nothing to report.
    if (health.empty() || health == "Healthy") continue;
    ++app.UnhealthyResources;
    // `continue` and not `break`, so the count above runs on: with five unhealthy resources, three
    // are stored and UnhealthyResources is 5.
    if (app.Resources.size() == kMaxShownResources) continue;
    app.Resources.push_back({TextAt(resource, {"kind"}),
                             TextAt(resource, {"namespace"}),
                             TextAt(resource, {"name"}),
                             health,
                             TextAt(resource, {"health", "message"}),
                             {}});
  }
  return app;
}

// The children an application lists among its own resources.
std::vector<std::string> ChildrenOf(const json& item) {
  std::vector<std::string> children;
  for (const json& resource : ArrayAt(item, {"status", "resources"})) {
    // Matched by kind and name alone; the child's namespace is not looked at.
    if (TextAt(resource, {"kind"}) == "Application") children.push_back(TextAt(resource, {"name"}));
  }
  return children;
}

}  // namespace

shared::Result<std::vector<ApplicationState>> ParseApplicationStates(std::string_view listing_json) {
  const json listing = shared::json::Parse(listing_json);
  // The order of the tests matters: reading a missing key of a const object with [] is undefined,
  // so `contains` has to come first.
  if (listing.is_discarded() || !listing.is_object() || !listing.contains("items") || !listing["items"].is_array()) {
    return shared::Fail("kubectl printed no application list");
  }
  std::vector<ApplicationState> apps;
  std::map<std::string, std::string> parent_of;
  for (const json& item : listing["items"]) {
    if (!item.is_object()) continue;
    apps.push_back(ReadApplication(item));
    // `emplace` leaves an existing entry alone, so a child listed by two applications keeps the
    // earlier one as parent. The record must already be pushed, as the parent's name is read from
    // `apps.back()`.
    for (auto& child : ChildrenOf(item)) parent_of.emplace(std::move(child), apps.back().Name);
  }
  // Needs a pass of its own, since a child may stand before its parent in the listing. The last
  // test keeps an application that lists itself from becoming its own parent.
  for (auto& app : apps) {
    if (auto it = parent_of.find(app.Name); it != parent_of.end() && it->second != app.Name) app.Parent = it->second;
  }
  return apps;
}

shared::Status AttachWarningEvents(std::vector<ApplicationState>& apps, std::string_view events_json) {
  const json listing = shared::json::Parse(events_json);
  if (listing.is_discarded() || !listing.is_object() || !listing.contains("items") || !listing["items"].is_array()) {
    return shared::Fail("kubectl printed no event list");
  }
  // Kind, namespace, name of each shown resource → its events, with their time.
  using Key = std::tuple<std::string, std::string, std::string>;
  // Filled with the shown resources before the events are read, so events about anything else are
  // dropped instead of held.
  std::map<Key, std::vector<std::pair<std::string, std::string>>> found;
  for (const auto& app : apps) {
    for (const auto& r : app.Resources) found.try_emplace(Key{r.Kind, r.Namespace, r.Name});
  }
  // Comes after the shape check, so bad output fails even when there is no resource to attach
  // events to.
  if (found.empty()) return shared::Ok();
  for (const json& event : listing["items"]) {
    if (TextAt(event, {"type"}) != "Warning") continue;
    const Key key{TextAt(event, {"involvedObject", "kind"}), TextAt(event, {"involvedObject", "namespace"}),
                  TextAt(event, {"involvedObject", "name"})};
    const auto it = found.find(key);
    if (it == found.end()) continue;
    // RFC 3339 in UTC sorts as text; the newer event API sets eventTime only.
    std::string at = TextAt(event, {"lastTimestamp"});
    if (at.empty()) at = TextAt(event, {"eventTime"});
    it->second.emplace_back(std::move(at),
                            fmt::format("{}: {}", TextAt(event, {"reason"}), TextAt(event, {"message"})));
  }
  for (auto& app : apps) {
    for (auto& r : app.Resources) {
      // The key exists since the seeding above, so this inserts nothing. Two applications that
      // show the same resource share one list and both get its events.
      auto& events = found[Key{r.Kind, r.Namespace, r.Name}];
      // Stable, so events of the same time keep the listing's order; one without a time has an
      // empty text and sinks to the end.
      std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
      // The list is replaced, not extended, so attaching a newer listing doesn't pile up old
      // events.
      r.Events.clear();
      for (const auto& [at, text] : events) {
        if (r.Events.size() == kMaxEventsPerResource) break;
        r.Events.push_back(text);
      }
    }
  }
  return shared::Ok();
}

std::vector<ApplicationState> NotReady(const std::vector<ApplicationState>& apps) {
  std::vector<ApplicationState> out;
  // Full copies, independent of `apps`. An "Unknown" health or sync counts as not ready.
  std::copy_if(apps.begin(), apps.end(), std::back_inserter(out), [](const auto& a) { return !a.IsReady(); });
  return out;
}

}  // namespace nimbrel::chart::argocd
