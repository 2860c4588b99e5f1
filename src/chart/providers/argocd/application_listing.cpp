/*
 * Reads tab-separated text into applications, then counts them and formats a bounded number for
 * the progress display. Parsed fields are only trimmed, so readiness is decided on what was
 * printed; ForDisplay is applied when a name or status goes into a text. The classifier and the
 * waiting line share one cut-off, and the second relies on the first having stored enough entries.
 */
#include "chart/providers/argocd/application_listing.h"

#include <algorithm>

#include <fmt/format.h>

#include "chart/providers/argocd/display_text.h"
#include "shared/text/strings.h"

namespace nimbrel::chart::argocd {
namespace {

using shared::text::TrimSpace;

std::string Field(std::string_view raw) { return std::string(TrimSpace(raw)); }

constexpr size_t kListCutOff = 8;
// Must not exceed kListCutOff: the waiting line copies this many entries from a list it only knows
// to hold kListCutOff.
constexpr size_t kListShown = 5;

}  // namespace

std::vector<Application> ParseApplicationListing(std::string_view output) {
  std::vector<Application> apps;
  // One more than the newlines, since the last line may lack one; an upper bound, as skipped lines
  // count too.
  apps.reserve(static_cast<size_t>(std::count(output.begin(), output.end(), '\n')) + 1);
  // Line by line without a list of lines: a huge listing costs its
  // applications and nothing more. Only blank lines are dropped: trimming
  // the whole output first would eat the empty last field of the last line
  // and lose that application.
  while (!output.empty()) {
    const size_t end = output.find('\n');
    const std::string_view line = output.substr(0, end);
    // Has to advance before the `continue`s below, or a skipped line would be read forever.
    output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);
    if (TrimSpace(line).empty()) continue;
    const size_t health_at = line.find('\t');
    if (health_at == std::string_view::npos) continue;
    // A trailing tab still makes a third field: "web\tHealthy\t" is kept with sync "Unknown",
    // while "web\tHealthy" is skipped.
    const size_t sync_at = line.find('\t', health_at + 1);
    if (sync_at == std::string_view::npos) continue;
    const std::string_view sync = line.substr(sync_at + 1);  // fields past the third are ignored
    Application app{Field(line.substr(0, health_at)), Field(line.substr(health_at + 1, sync_at - health_at - 1)),
                    Field(sync.substr(0, sync.find('\t')))};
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
    status = fmt::format("{}/{}", ForDisplay(app.Health), ForDisplay(app.Sync));
  } else if (!healthy) {
    status = fmt::format("Health: {}", ForDisplay(app.Health));
  } else {
    // Reached by elimination, so the caller must pass an application that is not ready: a ready
    // one would read "Sync: Synced".
    status = fmt::format("Sync: {}", ForDisplay(app.Sync));
  }
  return fmt::format("{} ({})", ForDisplay(app.Name), status);
}

Readiness Classify(const std::vector<Application>& apps) {
  Readiness readiness;
  for (const Application& app : apps) {
    // The increment sits behind the health test, so only healthy applications count, and names
    // stop after the fifth. One that is healthy but out of sync counts here and again as not ready
    // below.
    if (app.Health == "Healthy" && ++readiness.HealthyCount <= kRecentlyCompletedMax) {
      readiness.HealthyApps.push_back(ForDisplay(app.Name));
    }
    if (app.IsReady()) {
      ++readiness.Ready;
    } else if (++readiness.NotReadyCount <= kListCutOff) {
      readiness.NotReadyApps.push_back(NotReadyEntry(app));
    }
  }
  return readiness;
}

std::string BracketList(const std::vector<std::string>& items) {
  return fmt::format("[{}]", fmt::join(items, " "));
}

std::string StillWaitingLine(const Readiness& readiness) {
  const std::vector<std::string>& entries = readiness.NotReadyApps;
  // Goes by the count, not the list's size, which stops at eight: with 12 waiting, eight entries
  // are stored, and the line says 12 and shows five.
  if (readiness.NotReadyCount > kListCutOff) {
    const std::vector<std::string> first(entries.begin(), entries.begin() + kListShown);
    return fmt::format("  Still waiting for {} applications (showing first {}): {}...\n", readiness.NotReadyCount,
                       kListShown, BracketList(first));
  }
  return fmt::format("  Still waiting for: {}\n", BracketList(entries));
}

}  // namespace nimbrel::chart::argocd
