/*
 * Prints a finished doctor report to the terminal: tables first, then the problems, then a
 * one-line verdict. The table functions build rows of text with the header as the first row and
 * pass them to ui::PrintTable, while the cell helpers turn a state into a colored mark and word.
 * Nothing is probed or judged here. A problem prints as an error exactly when its BlocksBootstrap
 * flag is set, and Ready() reads the same flag, so the verdict agrees with what stands above it.
 */
#include "doctor/doctor_table.h"

#include <fmt/format.h>

#include "doctor/doctor_document.h"
#include "shared/ui/style.h"
#include "shared/ui/table.h"
#include "shared/ui/terminal.h"

namespace nimbrel::doctor {
namespace {

namespace ui = shared::ui;

std::string ToolCell(prerequisites::ToolState state) {
  switch (state) {
    case prerequisites::ToolState::kUsable:
      return ui::Green("✓ found");
    case prerequisites::ToolState::kNotRunning:
      return ui::Red("✗ not running");
    case prerequisites::ToolState::kNoAnswer:
      return ui::Red("✗ no answer");
    case prerequisites::ToolState::kCannotRun:
      return ui::Red("✗ cannot run");
    // Leaves the switch for the return below it, so a value outside the enum still gets a cell.
    // Without a default label, a compiler can warn when a new state has no case.
    case prerequisites::ToolState::kMissing:
      break;
  }
  return ui::Red("✗ missing");
}

std::string CheckCell(CheckStatus status) {
  const std::string word(StatusWord(status));
  switch (status) {
    case CheckStatus::kOk:
      return ui::Green("✓ " + word);
    case CheckStatus::kWarning:
      return ui::Yellow("! " + word);
    case CheckStatus::kProblem:
      return ui::Red("✗ " + word);
    case CheckStatus::kSkipped:
      break;
  }
  return ui::Gray("- " + word);
}

std::string Joined(const std::vector<std::string>& words) { return fmt::format("{}", fmt::join(words, ", ")); }

void showTools(const DoctorReport& report) {
  ui::TableRows rows{{"TOOL", "STATUS", "VERSION", "NEEDED BY"}};
  for (const ToolFinding& tool : report.Tools) {
    rows.push_back({tool.Name, ToolCell(tool.State), tool.Version.empty() ? "-" : tool.Version, Joined(tool.Groups)});
  }
  ui::PrintTable(rows, /*has_header=*/true);
}

void showGroups(const DoctorReport& report) {
  ui::TableRows rows{{"GROUP", "CAN RUN", "MISSING"}};
  for (const GroupFinding& group : report.Groups) {
    rows.push_back({group.Name, group.CanRun ? ui::Green("✓ yes") : ui::Red("✗ no"),
                    group.Missing.empty() ? "-" : Joined(group.Missing)});
  }
  ui::PrintTable(rows, /*has_header=*/true);
}

void showChecks(const DoctorReport& report) {
  ui::TableRows rows{{"CHECK", "STATUS", "DETAIL"}};
  for (const CheckFinding& check : report.Checks) rows.push_back({check.Name, CheckCell(check.Status), check.Detail});
  ui::PrintTable(rows, /*has_header=*/true);
}

void showClusters(const DoctorReport& report) {
  // With no clusters there is no table, not even a header; the other tables are printed even when
  // they have no rows.
  if (report.Clusters.empty()) return;
  ui::TableRows rows{{"CLUSTER", "KUBE CONTEXT", "IN KUBECONFIG"}};
  for (const ClusterFinding& cluster : report.Clusters) {
    // InKubeconfig has three outcomes: unset stays "unknown", and only a value that is set is read
    // as yes or no. Testing the optional alone would show a known false as yes.
    std::string known = ui::Gray("unknown");
    if (cluster.InKubeconfig) known = *cluster.InKubeconfig ? ui::Green("✓ yes") : ui::Red("✗ no");
    rows.push_back({cluster.Name, cluster.KubeContext, known});
  }
  ui::PrintTable(rows, /*has_header=*/true);
}

void showProblems(const DoctorReport& report) {
  for (const Problem& problem : report.Problems) {
    const std::string text = fmt::format("{}\nFix: {}", problem.What, problem.Fix);
    if (problem.BlocksBootstrap) {
      ui::Error(text);
    } else {
      ui::Warning(text);
    }
  }
}

}  // namespace

void ShowDoctorReport(const DoctorReport& report) {
  showTools(report);
  showGroups(report);
  showChecks(report);
  showClusters(report);
  showProblems(report);
  if (!report.Problems.empty()) ui::Println();
  if (report.Ready()) {
    ui::Success("Everything bootstrap needs is present.");
  } else {
    ui::Error("bootstrap cannot run until the problems marked ERROR above are fixed.");
  }
}

}  // namespace nimbrel::doctor
