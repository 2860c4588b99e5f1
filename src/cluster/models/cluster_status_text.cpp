/*
 * Turns a "running/total" status and a creation time into short display texts. StatusText relies
 * on AllServersRunning, so a status that cannot be parsed is shown as "Partial" too.
 */
#include "cluster/models/cluster_status_text.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

namespace nimbrel::cluster {
namespace {

bool ParseCount(std::string_view text, int& value) {
  // The end check refuses leftovers: "1x" fails, and so does "1/1/1", whose second part is "1/1".
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool AllServersRunning(std::string_view status) {
  const auto slash = status.find('/');
  if (slash == std::string_view::npos) return false;
  int running = 0;
  int total = 0;
  return ParseCount(status.substr(0, slash), running) && ParseCount(status.substr(slash + 1), total) &&
         total > 0 && running == total;
}

std::string StatusText(std::string_view status) {
  if (AllServersRunning(status)) return fmt::format("Ready ({})", status);
  return fmt::format("Partial ({})", status);
}

std::string AgeText(Timestamp created, Timestamp now) {
  if (IsZero(created)) return "Unknown";
  const std::chrono::duration<double, std::ratio<3600>> elapsed = now.Utc - created.Utc;
  const double h = elapsed.count();
  // Minutes are rounded, so 59.6 minutes reads "60 minutes ago"; days are cut, so 47 hours reads
  // "1 days ago".
  if (h < 1) return fmt::format("{:.0f} minutes ago", h * 60);
  if (h < 24) return fmt::format("{:.1f} hours ago", h);
  return fmt::format("{} days ago", static_cast<long long>(h / 24));
}

}  // namespace nimbrel::cluster
