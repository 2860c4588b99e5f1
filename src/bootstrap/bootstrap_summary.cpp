/*
 * Turns the figures of a finished or stopped bootstrap into a text for people and a JSON document
 * for programs. Both forms draw on the same helpers for the phase stopped in, each phase's status
 * and the rounding, so they agree on what happened. Nothing here prints or keeps state; the caller
 * decides where the result goes.
 */
#include "bootstrap/bootstrap_summary.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include <fmt/format.h>

#include "shared/json/json.h"
#include "shared/text/go_format.h"
#include "shared/text/sanitize.h"

namespace nimbrel::bootstrap {
namespace {

using shared::report::PhaseFigure;
using shared::report::SetupPhase;
using shared::report::SetupPhaseName;

using shared::Ending;

// The phase a run that did not finish stopped in: the one it was in.
std::optional<SetupPhase> StoppedIn(const BootstrapSummary& summary) {
  if (summary.End == Ending::kFinished) return std::nullopt;
  // Empty when the run stopped between two phases, or before the first.
  return summary.Figures.Current;
}

std::string_view PhaseStatus(const BootstrapSummary& summary, const PhaseFigure& figure, bool for_document) {
  // Tested before Ran, so the phase the run stopped in is never shown as done. An empty StoppedIn
  // equals no phase and falls through.
  if (StoppedIn(summary) == figure.Phase) return summary.End == Ending::kDeclined ? "declined" : "failed";
  if (figure.Ran) return "done";
  return for_document ? "not-run" : "not run";
}

// The README has always called a finished run "succeeded".
std::string_view EndName(Ending end) { return end == Ending::kFinished ? "succeeded" : shared::EndingName(end); }

// Whole milliseconds: finer figures are noise for steps that take seconds.
shared::Duration Rounded(shared::Duration d) { return std::chrono::round<std::chrono::milliseconds>(d); }

double Seconds(shared::Duration d) {
  // Rounds to whole milliseconds before dividing, so 1.2346 s becomes 1235 ms and then 1.235.
  return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(Rounded(d)).count()) / 1000.0;
}

}  // namespace

std::string SummaryText(const BootstrapSummary& summary) {
  size_t name_width = 0;
  for (const auto& figure : summary.Figures.Phases)
    name_width = std::max(name_width, SetupPhaseName(figure.Phase).size());
  // The total line shares the name column, so its label counts towards the width too.
  name_width = std::max(name_width, std::string_view("total").size());

  std::string text = "Bootstrap summary\n";
  for (const auto& figure : summary.Figures.Phases) {
    // A dash tells a phase that did not run from one that took almost no time.
    const std::string spent = figure.Ran ? shared::text::go_duration(Rounded(figure.Spent)) : "-";
    text += fmt::format("  {:<{}}  {:>9}  {}\n", SetupPhaseName(figure.Phase), name_width, spent,
                        PhaseStatus(summary, figure, /*for_document=*/false));
  }
  // The total is rounded on its own and may differ slightly from the sum of the lines: two phases
  // of 0.4 ms each round to zero, but 0.8 ms rounds to 1 ms.
  text +=
      fmt::format("  {:<{}}  {:>9}\n", "total", name_width, shared::text::go_duration(Rounded(summary.Figures.Total)));

  const std::string cluster = shared::text::ForCell(summary.Cluster);
  if (!summary.KubeContext.empty()) {
    text +=
        fmt::format("Kube context: {} (the cluster phase was skipped)\n", shared::text::ForCell(summary.KubeContext));
  }
  // Finished and declined runs return here, so the advice to run the command again is given only
  // after other endings.
  if (summary.End == Ending::kFinished) return text + fmt::format("Environment '{}' is ready.\n", cluster);
  if (summary.End == Ending::kDeclined) return text + "Bootstrap cancelled before the charts were installed.\n";
  if (const auto phase = StoppedIn(summary)) {
    text += fmt::format("Bootstrap stopped in the {} phase.", SetupPhaseName(*phase));
  } else if (summary.Figures.Last) {
    text += fmt::format("Bootstrap stopped after the {} phase.", SetupPhaseName(*summary.Figures.Last));
  } else {
    text += "Bootstrap stopped before its first phase.";
  }
  text += " Running the same command again continues from there.\n";
  return text;
}

std::string SummaryDocument(const BootstrapSummary& summary) {
  using Json = nlohmann::ordered_json;
  Json phases = Json::array();
  for (const auto& figure : summary.Figures.Phases) {
    // Seconds are written for every phase, also one that did not run; its status is what tells the
    // difference.
    phases.push_back(Json{{"name", SetupPhaseName(figure.Phase)},
                          {"status", PhaseStatus(summary, figure, /*for_document=*/true)},
                          {"seconds", Seconds(figure.Spent)}});
  }
  const auto stopped_in = StoppedIn(summary);
  Json document{{"cluster", summary.Cluster}};
  // ordered_json keeps keys in the order they were added, so this has to happen before the update
  // for the context to follow the cluster.
  if (!summary.KubeContext.empty()) document["kube_context"] = summary.KubeContext;
  document.update(Json{
      {"status", EndName(summary.End)},
      {"already_ready", summary.AlreadyReady},
      {"failed_phase", stopped_in ? Json(SetupPhaseName(*stopped_in)) : Json(nullptr)},
      {"total_seconds", Seconds(summary.Figures.Total)},
      {"phases", std::move(phases)},
  });
  // A cluster name that is no valid UTF-8 is written with U+FFFD rather
  // than failing the document.
  return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace nimbrel::bootstrap
