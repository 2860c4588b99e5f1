#include "prerequisites/probe.h"

#include <memory>

#include "shared/text/sanitize.h"

namespace nimbrel::prerequisites {
namespace {

constexpr std::size_t kFirstLineLimit = 200;

std::string FirstLineOf(std::string_view output) {
  return shared::text::StripControl(output.substr(0, std::min(output.find('\n'), kFirstLineLimit)));
}

}  // namespace

std::vector<ProbeResult> ProbeAll(const ToolEnvironment& env, const std::vector<Requirement>& rows) {
  std::vector<ProbeResult> results(rows.size());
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
    results[i].FirstLine = FirstLineOf(run.result.Stdout);
  }
  return results;
}

ProbeResult Probe(const ToolEnvironment& env, const Requirement& row) { return ProbeAll(env, {row}).front(); }

ToolState StateOf(const Requirement& row, const ProbeResult& result) {
  if (result.Passed) return ToolState::kUsable;
  return row.Daemon && result.OnPath ? ToolState::kNotRunning : ToolState::kMissing;
}

bool IsInstalled(const Requirement& row, const ProbeResult& result) {
  return StateOf(row, result) != ToolState::kMissing;
}

}  // namespace nimbrel::prerequisites
