#pragma once
// An ArgoCD application read whole (`kubectl get applications -o json`), with
// what tells why it is not ready: its conditions, its last operation, the
// first of its resources that are not healthy and their newest warning
// events. Everything here came from the cluster: it is data, shown only
// through the sanitizer.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cluster/models/timestamp.h"
#include "shared/error/error.h"

namespace nimbrel::chart::argocd {

// How much of each reason is kept: a broken application lists hundreds of
// resources and events, and a reader needs the first few.
inline constexpr size_t kMaxShownResources = 3;
inline constexpr size_t kMaxEventsPerResource = 3;
inline constexpr size_t kMaxConditions = 3;

struct ResourceProblem {
  std::string Kind;
  std::string Namespace;
  std::string Name;
  std::string Health;               // "Degraded", "Missing", ...; empty when ArgoCD gave none
  std::string Message;              // the health message
  std::vector<std::string> Events;  // "<reason>: <message>", newest first
};

struct ApplicationState {
  std::string Name;
  std::string Health;  // "Unknown" when ArgoCD gave none
  std::string Sync;    // likewise
  // Since when it has been in this health; none when ArgoCD did not say.
  std::optional<cluster::Timestamp> Since;
  std::string Namespace;                // where it deploys to (spec.destination.namespace)
  std::string Parent;                   // the application whose resources list this one
  std::vector<std::string> Conditions;  // "<type>: <message>"
  std::string OperationPhase;           // "Failed", "Error", "Running", ...
  std::string OperationMessage;
  std::vector<ResourceProblem> Resources;  // the first kMaxShownResources not healthy
  size_t UnhealthyResources = 0;           // all of them

  [[nodiscard]] bool IsReady() const { return Health == "Healthy" && Sync == "Synced"; }
};

// The applications of a listing, in its order, each child's Parent filled
// in. Fails on output that is no application list.
shared::Result<std::vector<ApplicationState>> ParseApplicationStates(std::string_view listing_json);

// The newest warning events of `events_json` (an event list) attached to the
// resources they are about. Fails on output that is no event list.
shared::Status AttachWarningEvents(std::vector<ApplicationState>& apps, std::string_view events_json);

// The applications that are not ready, in their order.
std::vector<ApplicationState> NotReady(const std::vector<ApplicationState>& apps);

}  // namespace nimbrel::chart::argocd
