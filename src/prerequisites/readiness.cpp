/*
 * Turns probe results into the decision whether a command may go on, with StateOf naming the state
 * and NeededIn weighing it against the mode.
 */
#include "prerequisites/readiness.h"

#include <string>

#include <fmt/format.h>

namespace nimbrel::prerequisites {

bool NeededIn(const Requirement& row, bool non_interactive) { return !non_interactive || row.NeededUnattended; }

bool Blocks(const Requirement& row, const ProbeResult& result, bool non_interactive) {
  switch (StateOf(row, result)) {
    case ToolState::kUsable:
      return false;
    case ToolState::kNoAnswer:
    case ToolState::kCannotRun:
      return true;
    case ToolState::kMissing:
    case ToolState::kNotRunning:
      // Only these two states depend on the mode: a missing tool with NeededUnattended false
      // blocks an interactive run but not an unattended one.
      break;
  }
  return NeededIn(row, non_interactive);
}

shared::Status RefuseTroubled(const std::vector<Requirement>& rows, const std::vector<ProbeResult>& results) {
  std::vector<std::string> troubles;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (results[i].Trouble != ProbeTrouble::kNone) troubles.push_back(TroubleText(rows[i], results[i]));
  }
  if (troubles.empty()) return shared::Ok();
  return shared::Fail(fmt::format("{}", fmt::join(troubles, "; ")));
}

}  // namespace nimbrel::prerequisites
