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
// trimmed and otherwise kept as kubectl printed them: the readiness decision
// is made on them, and a status with a control character inside is no
// "Healthy".
std::vector<Application> ParseApplicationListing(std::string_view output);

// A listing of more lines is refused: ten times the largest installation
// seen, and each application held costs about a hundred bytes.
inline constexpr size_t kMaxListedApplications = 1'000'000;

// "name (Health: Progressing)", "name (Sync: OutOfSync)" or
// "name (Degraded/OutOfSync)" for an application that is not ready, in the
// form the terminal shows.
std::string NotReadyEntry(const Application& app);

// The "Recently completed" line lists the healthy applications when there
// are at most this many.
inline constexpr size_t kRecentlyCompletedMax = 5;

// A listing sorted for the progress block. Only what the block can show is
// formatted: a listing of a million applications costs no million texts.
struct Readiness {
  int Ready = 0;                          // healthy and synced
  size_t HealthyCount = 0;                // health "Healthy", synced or not
  std::vector<std::string> HealthyApps;   // shown names of the first kRecentlyCompletedMax of them
  size_t NotReadyCount = 0;               // every other application
  std::vector<std::string> NotReadyApps;  // NotReadyEntry of the first ones the block may show
  // True when something is listed and every listed application is ready.
  [[nodiscard]] bool AllReady(size_t listed) const { return listed > 0 && Ready == static_cast<int>(listed); }
};

Readiness Classify(const std::vector<Application>& apps);

// The not-ready list as the progress block prints it: all entries when there
// are at most eight, else the count and the first five.
std::string StillWaitingLine(const Readiness& readiness);

// A list as "[a b c]".
std::string BracketList(const std::vector<std::string>& items);

}  // namespace nimbrel::chart::argocd
