// Feeds arbitrary bytes to the reader of the ArgoCD application listing
// (kubectl jsonpath output) and to the progress texts built from it, and
// checks that nothing it yields can reach the terminal as a control character.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "chart/providers/argocd/application_listing.h"

namespace {

bool HasControl(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto apps = nimbrel::chart::argocd::ParseApplicationListing(text);
  for (const auto& app : apps) {
    if (app.Health.empty() || app.Sync.empty()) std::abort();
    if (HasControl(app.Name) || HasControl(app.Health) || HasControl(app.Sync)) std::abort();
  }
  const auto readiness = nimbrel::chart::argocd::Classify(apps);
  if (readiness.Ready + readiness.NotReadyApps.size() != apps.size()) std::abort();
  (void)nimbrel::chart::argocd::StillWaitingLine(readiness.NotReadyApps);
  (void)nimbrel::chart::argocd::BracketList(readiness.HealthyApps);
  return 0;
}
