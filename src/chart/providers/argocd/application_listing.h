#pragma once
// Reading the application listing kubectl prints in jsonpath form (one
// "name<TAB>health<TAB>sync" line per application), and sorting it into
// ready and not-ready applications for the progress display.

#include <string>
#include <string_view>
#include <vector>

#include "chart/providers/argocd/application.h"

namespace nimbrel::chart::argocd {

// Lines with fewer than three tab-separated fields are skipped; fields are
// trimmed and stripped of control characters (they reach the terminal).
std::vector<Application> ParseApplicationListing(std::string_view output);

// "name (Health: Progressing)", "name (Sync: OutOfSync)" or
// "name (Degraded/OutOfSync)" for an application that is not ready.
std::string NotReadyEntry(const Application& app);

struct Readiness {
  int Ready = 0;                          // healthy and synced
  std::vector<std::string> HealthyApps;   // names with health "Healthy", synced or not
  std::vector<std::string> NotReadyApps;  // NotReadyEntry of every other application
  // True when something is listed and every listed application is ready.
  [[nodiscard]] bool AllReady(size_t listed) const { return listed > 0 && Ready == static_cast<int>(listed); }
};

Readiness Classify(const std::vector<Application>& apps);

// The not-ready list as the progress block prints it: all entries when there
// are at most eight, else the count and the first five.
std::string StillWaitingLine(const std::vector<std::string>& not_ready);

// A list as "[a b c]".
std::string BracketList(const std::vector<std::string>& items);

}  // namespace nimbrel::chart::argocd
