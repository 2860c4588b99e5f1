// What the verbose wait prints about applications that stay unhealthy: the
// pods of their target namespace that are not running or have restarted,
// with their state, recent events and logs.

#include <set>

#include <fmt/format.h>

#include "chart/providers/argocd/display_text.h"
#include "chart/providers/argocd/readiness_wait.h"
#include "chart/providers/argocd/output_lines.h"
#include "chart/providers/argocd/pod_events.h"
#include "shared/text/strings.h"
#include "shared/ui/terminal.h"

namespace nimbrel::chart::argocd {
namespace {

using shared::text::TrimSpace;
namespace ui = shared::ui;

constexpr size_t kEventsShown = 5;

// Pod names become arguments of the next queries, so only valid ones count.
void AddPod(std::set<std::string>& pods, std::string_view name) {
  std::string pod(TrimSpace(name));
  if (IsKubernetesName(pod)) pods.insert(std::move(pod));
}

}  // namespace

void Manager::printStuckDiagnostics(const shared::Context& ctx, const KubectlQueries& queries,
                                    const std::vector<Application>& apps) {
  std::vector<const Application*> stuck;
  for (const Application& app : apps) {
    if (app.Health != "Healthy" && app.Health != "Missing") stuck.push_back(&app);
  }
  if (stuck.empty()) return;

  ui::Info(fmt::format("\n=== DEBUG: Found {} stuck application(s) ===\n", stuck.size()));
  for (const Application* app : stuck) {
    const std::string name = ForDisplay(app->Name);
    ui::Info(fmt::format("\n--- {} (Health: {}, Sync: {}) ---\n", name, ForDisplay(app->Health),
                         ForDisplay(app->Sync)));
    std::string ns;
    if (IsKubernetesName(app->Name)) ns = std::string(TrimSpace(query(ctx, queries.TargetNamespace(app->Name))));
    if (!IsKubernetesName(ns)) {
      ui::Warning(fmt::format("Could not get namespace for {}\n", name));
      continue;
    }

    // Both listings count whenever they print something: kubectl may list
    // pods and still fail on one of them.
    std::set<std::string> pods;
    const std::string not_running = query(ctx, queries.PodsNotRunning(ns), /*need_success=*/false);
    for (std::string_view line : NonBlankLines(not_running)) {
      AddPod(pods, SplitOn(line, '\t').front());
    }
    const std::string running = query(ctx, queries.RunningPods(ns), /*need_success=*/false);
    for (std::string_view line : NonBlankLines(running)) {
      const auto fields = SplitOn(line, '\t');
      if (fields.size() < 2) continue;
      const std::string_view restarts = TrimSpace(fields[1]);
      if (!restarts.empty() && restarts != "0") AddPod(pods, fields[0]);
    }

    if (pods.empty()) {
      ui::Info("  No problematic pods found (may be an ArgoCD sync issue)");
      continue;
    }
    ui::Info(fmt::format("  Found {} pod(s) with issues\n", pods.size()));
    for (const std::string& pod : pods) {
      ui::Info(fmt::format("\n  Pod: {}\n", pod));
      const std::string state = query(ctx, queries.PodState(ns, pod));
      if (!TrimSpace(state).empty()) {
        ui::Info(fmt::format("  Status: {}\n", ForDisplay(TrimSpace(state))));
      }
      const auto events = RecentEventLines(ParsePodEvents(query(ctx, queries.PodEvents(ns, pod))), kEventsShown);
      if (!events.empty()) {
        ui::Info("  Recent Events:");
        for (const std::string& event : events) ui::Info(fmt::format("    {}\n", event));
      }
      const std::string logs = query(ctx, queries.PodLogs(ns, pod));
      if (!logs.empty()) {
        ui::Info("  Recent Logs:");
        for (std::string_view line : SplitOn(logs, '\n')) {
          if (!line.empty()) ui::Info(fmt::format("    {}\n", ForDisplay(line)));
        }
      }
    }
  }
  ui::Info("\n=== End Debug ===");
}

}  // namespace nimbrel::chart::argocd
