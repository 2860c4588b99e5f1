#include "bootstrap/bootstrap_summary.h"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "shared/error/outcome.h"
#include "shared/json/json.h"
#include "shared/text/go_format.h"
#include "shared/text/sanitize.h"

namespace nimbrel::bootstrap {
namespace {

using shared::report::PhaseFigure;
using shared::report::SetupPhase;
using shared::report::SetupPhaseName;

bool Stopped(const BootstrapSummary& summary) {
  return summary.End == BootstrapEnd::kFailed || summary.End == BootstrapEnd::kInterrupted;
}

// The phase a failed or interrupted run stopped in: the last it entered.
std::optional<SetupPhase> StoppedIn(const BootstrapSummary& summary) {
  return Stopped(summary) ? summary.Figures.Last : std::nullopt;
}

std::string_view PhaseStatus(const BootstrapSummary& summary, const PhaseFigure& figure, bool for_document) {
  if (StoppedIn(summary) == figure.Phase) return "failed";
  if (figure.Ran) return "done";
  return for_document ? "not-run" : "not run";
}

std::string_view EndName(BootstrapEnd end) {
  switch (end) {
    case BootstrapEnd::kSucceeded:
      return "succeeded";
    case BootstrapEnd::kFailed:
      return "failed";
    case BootstrapEnd::kInterrupted:
      return "interrupted";
    case BootstrapEnd::kDeclined:
      return "declined";
  }
  return "failed";
}

// Whole milliseconds: finer figures are noise for steps that take seconds.
shared::Duration Rounded(shared::Duration d) { return std::chrono::round<std::chrono::milliseconds>(d); }

double Seconds(shared::Duration d) {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(Rounded(d)).count()) / 1000.0;
}

}  // namespace

BootstrapEnd EndOf(const shared::Status& outcome) {
  if (outcome) return BootstrapEnd::kSucceeded;
  if (shared::IsInterrupted(outcome.error())) return BootstrapEnd::kInterrupted;
  if (shared::IsDeclined(outcome.error())) return BootstrapEnd::kDeclined;
  return BootstrapEnd::kFailed;
}

std::string SummaryText(const BootstrapSummary& summary) {
  size_t name_width = 0;
  for (const auto& figure : summary.Figures.Phases)
    name_width = std::max(name_width, SetupPhaseName(figure.Phase).size());
  name_width = std::max(name_width, std::string_view("total").size());

  std::string text = "Bootstrap summary\n";
  for (const auto& figure : summary.Figures.Phases) {
    const std::string spent = figure.Ran ? shared::text::go_duration(Rounded(figure.Spent)) : "-";
    text += fmt::format("  {:<{}}  {:>9}  {}\n", SetupPhaseName(figure.Phase), name_width, spent,
                        PhaseStatus(summary, figure, /*for_document=*/false));
  }
  text +=
      fmt::format("  {:<{}}  {:>9}\n", "total", name_width, shared::text::go_duration(Rounded(summary.Figures.Total)));

  const std::string cluster = shared::text::ForCell(summary.Cluster);
  switch (summary.End) {
    case BootstrapEnd::kSucceeded:
      text += fmt::format("Environment '{}' is ready.\n", cluster);
      break;
    case BootstrapEnd::kDeclined:
      text += "Bootstrap cancelled before the charts were installed.\n";
      break;
    case BootstrapEnd::kFailed:
    case BootstrapEnd::kInterrupted: {
      const auto phase = StoppedIn(summary);
      text += phase ? fmt::format("Bootstrap stopped in the {} phase.", SetupPhaseName(*phase))
                    : std::string("Bootstrap stopped before its first phase.");
      text += " Running the same command again continues from there.\n";
      break;
    }
  }
  return text;
}

std::string SummaryDocument(const BootstrapSummary& summary) {
  using Json = nlohmann::ordered_json;
  Json phases = Json::array();
  for (const auto& figure : summary.Figures.Phases) {
    phases.push_back(Json{{"name", SetupPhaseName(figure.Phase)},
                          {"status", PhaseStatus(summary, figure, /*for_document=*/true)},
                          {"seconds", Seconds(figure.Spent)}});
  }
  const auto stopped_in = StoppedIn(summary);
  const Json document{
      {"cluster", summary.Cluster},
      {"status", EndName(summary.End)},
      {"already_ready", summary.AlreadyReady},
      {"failed_phase", stopped_in ? Json(SetupPhaseName(*stopped_in)) : Json(nullptr)},
      {"total_seconds", Seconds(summary.Figures.Total)},
      {"phases", std::move(phases)},
  };
  // A cluster name that is no valid UTF-8 is written with U+FFFD rather
  // than failing the document.
  return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace nimbrel::bootstrap
