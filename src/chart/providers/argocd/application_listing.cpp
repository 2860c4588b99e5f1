#include "chart/providers/argocd/application_listing.h"

#include <fmt/format.h>

#include "chart/providers/argocd/display_text.h"
#include "chart/providers/argocd/output_lines.h"
#include "shared/text/strings.h"

namespace nimbrel::chart::argocd {
namespace {

using shared::text::TrimSpace;

std::string Field(std::string_view raw) { return StripControlCharacters(TrimSpace(raw)); }

constexpr size_t kListCutOff = 8;
constexpr size_t kListShown = 5;

}  // namespace

std::vector<Application> ParseApplicationListing(std::string_view output) {
  std::vector<Application> apps;
  // Only blank lines are dropped: trimming the whole output first would eat
  // the empty last field of the last line and lose that application.
  for (std::string_view line : SplitOn(output, '\n')) {
    if (TrimSpace(line).empty()) continue;
    const auto fields = SplitOn(line, '\t');
    if (fields.size() < 3) continue;
    Application app{Field(fields[0]), Field(fields[1]), Field(fields[2])};
    if (app.Health.empty()) app.Health = "Unknown";
    if (app.Sync.empty()) app.Sync = "Unknown";
    apps.push_back(std::move(app));
  }
  return apps;
}

std::string NotReadyEntry(const Application& app) {
  const bool healthy = app.Health == "Healthy";
  const bool synced = app.Sync == "Synced";
  std::string status;
  if (!healthy && !synced) {
    status = fmt::format("{}/{}", app.Health, app.Sync);
  } else if (!healthy) {
    status = fmt::format("Health: {}", app.Health);
  } else {
    status = fmt::format("Sync: {}", app.Sync);
  }
  return fmt::format("{} ({})", app.Name, status);
}

Readiness Classify(const std::vector<Application>& apps) {
  Readiness readiness;
  for (const Application& app : apps) {
    if (app.Health == "Healthy") readiness.HealthyApps.push_back(app.Name);
    if (app.IsReady()) {
      ++readiness.Ready;
    } else {
      readiness.NotReadyApps.push_back(NotReadyEntry(app));
    }
  }
  return readiness;
}

std::string BracketList(const std::vector<std::string>& items) {
  return fmt::format("[{}]", fmt::join(items, " "));
}

std::string StillWaitingLine(const std::vector<std::string>& not_ready) {
  if (not_ready.size() > kListCutOff) {
    const std::vector<std::string> first(not_ready.begin(), not_ready.begin() + kListShown);
    return fmt::format("  Still waiting for {} applications (showing first {}): {}...\n", not_ready.size(), kListShown,
                       BracketList(first));
  }
  return fmt::format("  Still waiting for: {}\n", BracketList(not_ready));
}

}  // namespace nimbrel::chart::argocd
