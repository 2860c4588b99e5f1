// Feeds arbitrary bytes to the reader of the ArgoCD application listing
// (kubectl jsonpath output) and to the progress texts built from it. The
// listing keeps the text as kubectl printed it (readiness is decided on
// that); what is built for the terminal must hold no control character,
// escape sequence or invalid UTF-8.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "chart/providers/argocd/application_listing.h"
#include "terminal_safe.h"

using nimbrel::fuzz::TerminalSafe;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace argocd = nimbrel::chart::argocd;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto apps = argocd::ParseApplicationListing(text);
  // At most one application per line.
  if (apps.size() > static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1) std::abort();
  for (const auto& app : apps) {
    if (app.Health.empty() || app.Sync.empty()) std::abort();
    if (!TerminalSafe(argocd::NotReadyEntry(app))) std::abort();
  }
  const auto readiness = argocd::Classify(apps);
  if (readiness.Ready < 0 || static_cast<size_t>(readiness.Ready) + readiness.NotReadyCount != apps.size()) {
    std::abort();
  }
  if (readiness.NotReadyApps.size() > readiness.NotReadyCount) std::abort();
  if (readiness.HealthyCount > apps.size() || readiness.HealthyApps.size() > argocd::kRecentlyCompletedMax) std::abort();
  if (readiness.AllReady(apps.size()) != (!apps.empty() && readiness.NotReadyCount == 0)) std::abort();
  for (const auto& entry : readiness.NotReadyApps) {
    if (!TerminalSafe(entry)) std::abort();
  }
  const std::string waiting = argocd::StillWaitingLine(readiness);
  // One line: the only newline is the one that ends it.
  if (waiting.empty() || waiting.back() != '\n' || !TerminalSafe(std::string_view(waiting).substr(0, waiting.size() - 1))) {
    std::abort();
  }
  if (!TerminalSafe(argocd::BracketList(readiness.HealthyApps))) std::abort();
  return 0;
}
