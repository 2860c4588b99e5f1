/*
 * Lays clusters out as a text table under a header row, or as one plain sentence when there are
 * none. RenderClusterList builds the text and ShowClusterList prints it, so the layout can be had
 * without any output.
 */
#include "cluster/ui/display_service.h"

#include <chrono>

#include <fmt/format.h>

#include "shared/text/sanitize.h"
#include "shared/ui/screens.h"
#include "shared/ui/style.h"
#include "shared/ui/table.h"
#include "shared/ui/terminal.h"

namespace nimbrel::cluster::ui {

namespace ui = shared::ui;

std::string FormatCreatedAt(Timestamp t) {
  using namespace std::chrono;
  // The time of day as the source wrote it, not converted to UTC or to here.
  const auto local = t.Local();
  // floor rounds down before 1970 too, so the time of day stays non-negative: 30 minutes before
  // the epoch gives 1969-12-31 23:30.
  const auto day = floor<days>(local);
  const year_month_day ymd{day};
  // Seconds are cut, not rounded: 10:59:59 shows as 10:59.
  const hh_mm_ss time_of_day{floor<minutes>(local - day)};
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                     time_of_day.hours().count(), time_of_day.minutes().count());
}

std::string DisplayService::RenderClusterList(const std::vector<ClusterDisplayInfo>& clusters) const {
  if (clusters.empty()) return "No clusters found.\n";
  ui::TableRows rows;
  rows.reserve(clusters.size() + 1);
  rows.push_back({"NAME", "TYPE", "STATUS", "NODES", "CREATED"});
  for (const auto& c : clusters) {
    // Names and statuses come from k3d: one cell, one line, no escapes.
    const std::string status = shared::text::ForCell(c.Status);
    // Text is cleaned before it is styled, so the styling's own escapes are not stripped with the
    // foreign ones.
    rows.push_back({ui::Bold(shared::text::ForCell(c.Name)), shared::text::ForCell(c.Type),
                    ui::GetStatusColor(status)(status), std::to_string(c.NodeCount), FormatCreatedAt(c.CreatedAt)});
  }
  return ui::RenderTable(rows, /*has_header=*/true);
}

void DisplayService::ShowClusterList(const std::vector<ClusterDisplayInfo>& clusters) const {
  ui::Print(RenderClusterList(clusters));
}

}  // namespace nimbrel::cluster::ui
