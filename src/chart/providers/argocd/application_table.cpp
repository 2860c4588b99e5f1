/*
 * Turns application states into terminal lines in two layouts: a table with one row per
 * application, and an indented list of reasons for those that are not ready. The table goes twice
 * over the rows from TreeOrder, first to measure the name column and then to write it, while the
 * reasons keep the order of the input. Cluster text passes through Cell before it is measured or
 * joined, and a finished line is cut to the column limit last. The rows point into the caller's
 * vector, which must stay unchanged while they are in use.
 */
#include "chart/providers/argocd/application_table.h"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "shared/text/go_format.h"
#include "shared/text/sanitize.h"
#include "shared/ui/width.h"

namespace nimbrel::chart::argocd {
namespace {

// An app-of-apps of app-of-apps nests; deeper than this is a cycle.
constexpr size_t kMaxDepth = 8;
constexpr size_t kIndent = 2;
// A name column wider than this would push the states off a narrow terminal.
constexpr size_t kMaxNameColumn = 48;

std::string Cell(std::string_view text) { return shared::text::ForCell(text); }

// Works in screen columns, not bytes, so names with wide or multi-byte characters still line up. A
// text already at `width` or beyond comes back as it is; the subtraction would otherwise wrap
// around.
std::string Padded(const std::string& text, size_t width) {
  const size_t shown = shared::ui::DisplayWidth(text);
  return shown >= width ? text : text + std::string(width - shown, ' ');
}

struct Row {
  const ApplicationState* app;
  size_t depth;
};

// Parents before their children, in the listing's order otherwise. What a
// cycle leaves unreached is shown at the top level.
std::vector<Row> TreeOrder(const std::vector<ApplicationState>& apps) {
  std::multimap<std::string, const ApplicationState*> children;
  std::map<std::string, bool> listed;
  for (const auto& app : apps) listed[app.Name] = true;
  for (const auto& app : apps) {
    // A parent missing from the listing counts as none, so its child becomes a root below. Equal
    // keys in a multimap keep their insertion order, which keeps siblings in listing order.
    if (!app.Parent.empty() && listed.count(app.Parent) != 0) children.emplace(app.Parent, &app);
  }
  std::vector<Row> rows;
  std::map<const ApplicationState*, bool> shown;
  const auto visit = [&](const auto& self, const ApplicationState& app, size_t depth) -> void {
    // If A and B name each other as parent, neither is a root: the last loop starts at A, puts B
    // under it, and the way back to A ends here. An application at depth 9 returns unmarked, so
    // the last loop still shows it, at depth 0.
    if (shown[&app] || depth > kMaxDepth) return;
    shown[&app] = true;
    rows.push_back({&app, depth});
    const auto [first, last] = children.equal_range(app.Name);
    for (auto it = first; it != last; ++it) self(self, *it->second, depth + 1);
  };
  for (const auto& app : apps) {
    if (app.Parent.empty() || listed.count(app.Parent) == 0) visit(visit, app, 0);
  }
  for (const auto& app : apps) visit(visit, app, 0);
  return rows;
}

}  // namespace

std::string TimeInState(const std::optional<cluster::Timestamp>& since, cluster::Timestamp::Instant now) {
  if (!since) return {};
  // A `since` later than `now`, as when two clocks disagree, counts as zero instead of a negative
  // duration.
  const auto elapsed = std::max(now - since->Utc, cluster::Timestamp::Instant::duration{0});
  return shared::text::go_duration(std::chrono::duration_cast<std::chrono::seconds>(elapsed));
}

std::vector<std::string> ApplicationRows(const std::vector<ApplicationState>& apps, cluster::Timestamp::Instant now,
                                         size_t columns) {
  const auto order = TreeOrder(apps);
  size_t name_width = std::string_view("APPLICATION").size();
  for (const auto& row : order) {
    name_width = std::max(name_width, row.depth * kIndent + shared::ui::DisplayWidth(Cell(row.app->Name)));
  }
  // A 10-column name at depth 2 needs 2 * 2 + 10 = 14 columns. One that needs 60 is cut to 48 when
  // its row is written.
  name_width = std::min(name_width, kMaxNameColumn);
  std::vector<std::string> lines;
  lines.reserve(order.size() + 1);
  const auto line = [&](const std::string& name, const std::string& health, const std::string& sync,
                        const std::string& since) {
    std::string text =
        fmt::format("{}  {}  {}  {}", Padded(name, name_width), Padded(health, 12), Padded(sync, 10), since);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    lines.push_back(shared::ui::CutToWidth(text, columns));
  };
  line("APPLICATION", "HEALTH", "SYNC", "FOR");
  for (const auto& row : order) {
    const std::string name = std::string(row.depth * kIndent, ' ') + Cell(row.app->Name);
    line(shared::ui::CutToWidth(name, name_width), Cell(row.app->Health), Cell(row.app->Sync),
         TimeInState(row.app->Since, now));
  }
  return lines;
}

std::vector<std::string> NotReadyReasons(const std::vector<ApplicationState>& apps, cluster::Timestamp::Instant now,
                                         size_t columns) {
  std::vector<std::string> lines;
  const auto add = [&](std::string text) { lines.push_back(shared::ui::CutToWidth(text, columns)); };
  for (const auto& app : apps) {
    if (app.IsReady()) continue;
    const std::string since = TimeInState(app.Since, now);
    add(fmt::format("{}: {}, {}{}", Cell(app.Name), Cell(app.Health), Cell(app.Sync),
                    since.empty() ? "" : " for " + since));
    for (const auto& condition : app.Conditions) add("  condition " + Cell(condition));
    if (!app.OperationMessage.empty() || !app.OperationPhase.empty()) {
      add(fmt::format("  last operation ({}): {}", Cell(app.OperationPhase.empty() ? "Unknown" : app.OperationPhase),
                      Cell(app.OperationMessage)));
    }
    for (const auto& r : app.Resources) {
      const std::string where = r.Namespace.empty() ? Cell(r.Name) : Cell(r.Namespace) + "/" + Cell(r.Name);
      add(fmt::format("  {} {}: {}{}", Cell(r.Kind), where, Cell(r.Health),
                      r.Message.empty() ? "" : " - " + Cell(r.Message)));
      for (const auto& event : r.Events) add("    " + Cell(event));
    }
    // Resources may hold fewer entries than were counted: with 8 unhealthy and 5 listed, the line
    // says 3 more. The comparison also keeps the subtraction from going below zero.
    if (app.UnhealthyResources > app.Resources.size()) {
      add(fmt::format("  ... and {} more resources not healthy", app.UnhealthyResources - app.Resources.size()));
    }
  }
  return lines;
}

}  // namespace nimbrel::chart::argocd
