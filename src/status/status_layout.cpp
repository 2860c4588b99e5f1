/*
 * Lays out one StatusView as text lines for a terminal. StatusLines passes a single Lines
 * collector through one Add function after another, so the order of the calls is the order on the
 * screen. A part that could not be read prints its error in place of its content, and the parts
 * after it still follow.
 */
#include "status/status_layout.h"

#include <algorithm>

#include <fmt/format.h>

#include "chart/providers/argocd/application_table.h"
#include "cluster/cluster_service.h"
#include "shared/text/sanitize.h"
#include "shared/ui/style.h"
#include "shared/ui/width.h"

namespace nimbrel::status {
namespace {

using shared::text::ForCell;

// Text enters through Add, directly or by way of Indented and Field, so the width is enforced in
// one place and callers need not cut their lines.
class Lines {
 public:
  explicit Lines(size_t columns) : columns_(columns) {}
  // The cut applies to the finished line, so indentation and label count towards the width.
  void Add(const std::string& text) { lines_.push_back(shared::ui::CutToWidth(text, columns_)); }
  void Blank() { lines_.emplace_back(); }
  void Indented(const std::vector<std::string>& lines) {
    for (const auto& line : lines) Add("  " + line);
  }
  // A field and its value, the value cut first so that the label stays.
  void Field(std::string_view label, const std::string& value) { Add(fmt::format("  {:<12} {}", label, value)); }
  // Moves the lines out and leaves the collector spent, so it has to be the last call.
  std::vector<std::string> Take() { return std::move(lines_); }
  [[nodiscard]] size_t columns() const { return columns_; }

 private:
  size_t columns_;
  std::vector<std::string> lines_;
};

void AddCluster(Lines& out, const StatusView& view) {
  const kube::Target& target = view.Target;
  if (target.Local) {
    out.Add(fmt::format("Cluster {} (context {})", ForCell(target.ClusterName), ForCell(target.Context)));
  } else {
    out.Add(fmt::format("Context {} (not a k3d cluster of this machine)", ForCell(target.Context)));
    if (!target.Server.empty()) out.Field("Server", ForCell(target.Server));
  }
  // There are three outcomes: an entry prints its nodes and address, an error prints "unknown",
  // and neither of them, as for a context outside k3d, prints no Nodes line at all.
  if (view.Cluster) {
    const auto& c = *view.Cluster;
    out.Field("Nodes",
              fmt::format("{}/{} running", c.ServersRunning + c.AgentsRunning, c.ServersCount + c.AgentsCount));
    out.Field("API", ForCell(cluster::APIServerAddress(c)));
    // The line is left out only when both ports are 0; http 8080 with https 0 still prints "http
    // 8080, https 0".
    if (c.HTTPPort != 0 || c.HTTPSPort != 0) {
      out.Field("Ports", fmt::format("http {}, https {}", c.HTTPPort, c.HTTPSPort));
    }
  } else if (!view.ClusterError.empty()) {
    out.Field("Nodes", "unknown: " + ForCell(view.ClusterError));
  }
  // ReadStatus fills ServerVersionError whenever the version is empty, so "unknown" comes with its
  // reason.
  out.Field("Kubernetes",
            view.ServerVersion.empty() ? "unknown: " + ForCell(view.ServerVersionError) : ForCell(view.ServerVersion));
}

void AddReleases(Lines& out, const StatusView& view) {
  out.Add("Releases");
  if (!view.ReleasesError.empty()) {
    out.Add("  could not be read: " + ForCell(view.ReleasesError));
    return;
  }
  for (const auto& r : view.Releases) {
    // Such a release has no revision or status to show; the full row would print revision 0 and
    // gaps.
    if (!r.Installed) {
      out.Add(fmt::format("  {:<12} not installed", ForCell(r.Name)));
      continue;
    }
    out.Add(fmt::format("  {:<12} {}  revision {}  {}  last deployed {}", ForCell(r.Name), ForCell(r.Chart), r.Revision,
                        ForCell(r.Status), ForCell(r.LastDeployed)));
  }
  // A second pass keeps the table in one piece, with the recovery steps below it instead of
  // between its rows.
  for (const auto& r : view.Releases) {
    if (!r.Stuck()) continue;
    out.Add(fmt::format("  ! {} is {}: a run ended in the middle. Recover with:", ForCell(r.Name), ForCell(r.Status)));
    for (const auto& step : r.Fix) out.Add("      " + step);
  }
}

void AddApplications(Lines& out, const StatusView& view) {
  if (!view.ApplicationsError.empty()) {
    out.Add("Applications");
    out.Add("  could not be read: " + ForCell(view.ApplicationsError));
    return;
  }
  const auto ready =
      std::count_if(view.Applications.begin(), view.Applications.end(), [](const auto& a) { return a.IsReady(); });
  out.Add(fmt::format("Applications ({}/{} ready)", ready, view.Applications.size()));
  if (view.Applications.empty()) {
    out.Add("  none listed yet");
    return;
  }
  // Indented puts two spaces before each row, so the rows are built two columns narrower;
  // otherwise Add would cut the end of a full row. The test keeps the unsigned subtraction from
  // wrapping round.
  const size_t inner = out.columns() > 2 ? out.columns() - 2 : out.columns();
  out.Indented(chart::argocd::ApplicationRows(view.Applications, view.ReadAt, inner));
  // With 5 of 5 ready there is nothing to explain. The cast is there because count_if returns a
  // signed number and size() an unsigned one.
  if (static_cast<size_t>(ready) == view.Applications.size()) return;
  out.Blank();
  out.Add("Not ready");
  out.Indented(chart::argocd::NotReadyReasons(view.Applications, view.ReadAt, inner));
}

void AddDrift(Lines& out, const StatusView& view) {
  // This part writes its own blank line, after this test: written by StatusLines, it would leave
  // two blank lines in a row when there is no values file.
  if (view.ValuesFile.empty()) return;
  out.Blank();
  out.Add(fmt::format("Values drift ({} against the installed {})", ForCell(view.ValuesFile), "app-of-apps"));
  if (!view.DriftError.empty()) {
    out.Add("  could not be compared: " + ForCell(view.DriftError));
    return;
  }
  if (view.Drift.empty()) {
    out.Add("  none: the release runs with the file's values");
    return;
  }
  for (const auto& d : view.Drift) {
    // The longest kind name has 7 letters, so a width of 8 lines up the paths. For a secret the
    // path is shown with a note.
    out.Add(
        fmt::format("  {:<8} {}{}", DriftKindName(d.Kind), ForCell(d.Path), d.Secret ? " (secret, value hidden)" : ""));
  }
  out.Add("  (missing: in the file, not in the release; extra: in the release, not in the file)");
  out.Add("  nimbrel chart install applies the file.");
}

}  // namespace

std::vector<std::string> StatusLines(const StatusView& view, size_t columns) {
  // Narrower widths are raised to 20: a request for 5 columns, or for 0, is laid out for 20, so
  // lines can then be wider than asked.
  Lines out(std::max<size_t>(columns, 20));
  AddCluster(out, view);
  out.Blank();
  AddReleases(out, view);
  out.Blank();
  AddApplications(out, view);
  AddDrift(out, view);
  out.Blank();
  out.Field("Run logs", ForCell(view.LogDirectory));
  out.Field("Last run", view.LastLog.empty() ? "none" : ForCell(view.LastLog));
  return out.Take();
}

}  // namespace nimbrel::status
