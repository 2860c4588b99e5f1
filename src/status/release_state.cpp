#include "status/release_state.h"

#include <cctype>
#include <charconv>

#include <fmt/format.h>

#include "shared/json/parse.h"

namespace nimbrel::status {
namespace {

using nlohmann::json;

std::string TextOf(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return it->dump();
  return {};
}

// How a release a run left behind comes back. A killed first install has
// nothing to go back to: it goes, and the installation runs again. A killed
// or failed upgrade goes back to the revision before it, which still runs.
std::vector<std::string> FixFor(const ReleaseState& r, const std::string& kube_context) {
  const bool pending = r.Status.rfind("pending-", 0) == 0;
  if (!pending && r.Status != "failed") return {};
  const std::string where = fmt::format("-n {} --kube-context {}", r.Namespace, kube_context);
  if (r.Revision <= 1) {
    return {fmt::format("helm uninstall {} {}", r.Name, where), "nimbrel chart install"};
  }
  return {fmt::format("helm rollback {} {} {}", r.Name, r.Revision - 1, where), "nimbrel chart install"};
}

}  // namespace

std::string ChartVersionOf(std::string_view chart) {
  // Chart names may hold dashes; a version starts with a digit after one.
  for (size_t i = 0; i + 1 < chart.size(); ++i) {
    if (chart[i] == '-' && std::isdigit(static_cast<unsigned char>(chart[i + 1])) != 0) {
      return std::string(chart.substr(i + 1));
    }
  }
  return {};
}

shared::Result<std::vector<ReleaseState>> ReadReleases(std::string_view listing_json,
                                                       const std::vector<std::string>& names, const std::string& ns,
                                                       const std::string& kube_context) {
  const json listing = shared::json::Parse(listing_json);
  // No release at all prints an empty list (older helm: nothing).
  if (!listing.is_discarded() && !listing.is_array() && !listing.is_null()) {
    return shared::Fail("helm printed no release list");
  }
  if (listing.is_discarded() && listing_json.find_first_not_of(" \t\r\n") != std::string_view::npos) {
    return shared::Fail("helm printed no release list");
  }
  std::vector<ReleaseState> releases;
  for (const auto& name : names) {
    ReleaseState release;
    release.Name = name;
    release.Namespace = ns;
    if (listing.is_array()) {
      for (const json& item : listing) {
        if (!item.is_object() || TextOf(item, "name") != name || TextOf(item, "namespace") != ns) continue;
        release.Installed = true;
        release.Chart = TextOf(item, "chart");
        release.ChartVersion = ChartVersionOf(release.Chart);
        const std::string revision = TextOf(item, "revision");
        std::from_chars(revision.data(), revision.data() + revision.size(), release.Revision);
        release.Status = TextOf(item, "status");
        release.LastDeployed = TextOf(item, "updated");
        release.Fix = FixFor(release, kube_context);
      }
    }
    releases.push_back(std::move(release));
  }
  return releases;
}

}  // namespace nimbrel::status
