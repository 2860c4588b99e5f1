#pragma once
// The applications as lines for the terminal: one row each (an
// app-of-apps' children indented under it) and, for each one that is not
// ready, why. `status` shows it whole; the readiness wait shows the not-ready
// part when it ends without success. Every text from the cluster is stripped
// of control characters and every line cut to `columns`.

#include <string>
#include <vector>

#include "chart/providers/argocd/application_state.h"
#include "cluster/models/timestamp.h"

namespace nimbrel::chart::argocd {

// "APPLICATION  HEALTH  SYNC  FOR" and a row per application.
std::vector<std::string> ApplicationRows(const std::vector<ApplicationState>& apps, cluster::Timestamp::Instant now,
                                         size_t columns);

// For each application that is not ready: "<name>: <health>, <sync> for
// <duration>", then its conditions, its last operation, its first resources
// that are not healthy and their newest warning events, indented.
std::vector<std::string> NotReadyReasons(const std::vector<ApplicationState>& apps, cluster::Timestamp::Instant now,
                                         size_t columns);

// How long since `since`, to the second ("3m5s"); "" when unknown.
std::string TimeInState(const std::optional<cluster::Timestamp>& since, cluster::Timestamp::Instant now);

}  // namespace nimbrel::chart::argocd
