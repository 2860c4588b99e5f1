/*
 * Starts the probes of all rows, collects them in row order, and lets StateOf reduce each result
 * to the one state callers decide on. A failure of the run itself is recorded as a trouble, apart
 * from a program that ran and exited with an error, because only the second says something about
 * the tool.
 */
#include "prerequisites/probe.h"

#include <memory>

#include <fmt/format.h>

#include "shared/error/ending.h"
#include "shared/text/sanitize.h"

namespace nimbrel::prerequisites {
namespace {

constexpr std::size_t kFirstLineLimit = 200;

std::string FirstLineOf(std::string_view output) {
  // With a newline at 12 the first 12 bytes are kept; without one, find returns npos and the limit
  // of 200 applies.
  return shared::text::StripControl(output.substr(0, std::min(output.find('\n'), kFirstLineLimit)));
}

std::string Bounded(std::string_view text) { return shared::text::ForCell(text.substr(0, kFirstLineLimit)); }

// A run that failed without the program having answered: then its failure
// says nothing about the tool, only about the run.
void NoteTrouble(ProbeResult& result, const shared::Error& failure) {
  using How = shared::exec::ErrCommandFailed::Ending;
  if (shared::EndingOf(failure) == shared::Ending::kTimeLimit) {
    result.Trouble = ProbeTrouble::kNoAnswer;
    result.Reason = Bounded(failure.message());
    return;
  }
  const auto* failed = shared::as<shared::exec::ErrCommandFailed>(failure);
  // A program that ran and returned a non-zero status leaves Trouble at kNone, so StateOf can
  // judge the tool by it.
  if (failed == nullptr || failed->How != How::kNotStarted) return;
  result.Trouble = ProbeTrouble::kCannotRun;
  // The cause alone: "command failed: ..." would only repeat the command.
  result.Reason = Bounded(failure.cause() != nullptr ? failure.cause()->message() : failure.message());
}

}  // namespace

std::vector<ProbeResult> ProbeAll(const ToolEnvironment& env, const std::vector<Requirement>& rows) {
  std::vector<ProbeResult> results(rows.size());
  // A null entry marks a row that was settled without running anything; the second loop passes
  // over it.
  std::vector<std::unique_ptr<shared::exec::StartedCommand>> started(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Requirement& row = rows[i];
    if (row.Program.empty()) {
      results[i].Passed = true;
      continue;
    }
    results[i].OnPath = env.OnPath(row.Program);
    if (!results[i].OnPath) continue;
    if (row.ProbeArgs.empty()) {
      results[i].Passed = true;
    } else {
      started[i] = env.executor->Start(env.ctx, shared::exec::QueryOptions(row.Program, row.ProbeArgs));
    }
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (started[i] == nullptr) continue;
    const auto run = started[i]->Finish();
    results[i].Passed = run.ok();
    // Kept for failed probes as well, so a filled FirstLine does not mean the probe passed.
    results[i].FirstLine = FirstLineOf(run.result.Stdout);
    if (!run.ok()) NoteTrouble(results[i], run.status.error());
  }
  return results;
}

ProbeResult Probe(const ToolEnvironment& env, const Requirement& row) { return ProbeAll(env, {row}).front(); }

ToolState StateOf(const Requirement& row, const ProbeResult& result) {
  if (result.Passed) return ToolState::kUsable;
  if (result.Trouble == ProbeTrouble::kNoAnswer) return ToolState::kNoAnswer;
  if (result.Trouble == ProbeTrouble::kCannotRun) return ToolState::kCannotRun;
  // If `docker ps` exits with 1, a Daemon row on PATH is kNotRunning; the same exit from a row
  // without Daemon gives kMissing, and the tool is offered for installation although its program
  // is there.
  return row.Daemon && result.OnPath ? ToolState::kNotRunning : ToolState::kMissing;
}

std::string TroubleText(const Requirement& row, const ProbeResult& result) {
  switch (result.Trouble) {
    case ProbeTrouble::kNoAnswer:
      return result.Reason;
    case ProbeTrouble::kCannotRun:
      return fmt::format("{} cannot be run: {}", row.Program, result.Reason);
    case ProbeTrouble::kNone:
      break;
  }
  return {};
}

// A tool that gave no answer or could not be started also counts as installed, since only kMissing
// is excluded.
bool IsInstalled(const Requirement& row, const ProbeResult& result) {
  return StateOf(row, result) != ToolState::kMissing;
}

}  // namespace nimbrel::prerequisites
