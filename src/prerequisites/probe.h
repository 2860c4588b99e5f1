#pragma once
// Whether the tools work: each program found on PATH and, where its row
// says so, run once (`docker ps`, `k3d version`) and required to exit with
// status 0.

#include <chrono>
#include <string>
#include <vector>

#include "prerequisites/requirement.h"
#include "prerequisites/tool_environment.h"

namespace nimbrel::prerequisites {

// Why a probe that was started says nothing about the tool itself: only a
// probe that ran and answered is evidence of a missing tool or a stopped
// daemon.
enum class ProbeTrouble {
  kNone,
  kNoAnswer,   // it did not answer within its time limit
  kCannotRun,  // the program could not be started (a script with a bad interpreter)
};

struct ProbeResult {
  bool OnPath = false;
  bool Passed = false;  // on PATH, and the probe (if the row has one) exited with status 0
  ProbeTrouble Trouble = ProbeTrouble::kNone;
  // With a trouble, what went wrong, bounded and free of control
  // characters: "docker ps did not answer within 30s", "fork/exec ...".
  std::string Reason;
  // The probe's first line of output, control characters removed and
  // bounded: the version, for the probes that ask for one.
  std::string FirstLine;
};

enum class ToolState {
  kUsable,
  kMissing,
  kNotRunning,  // a daemon's program is there, the daemon does not answer
  kNoAnswer,    // its probe did not answer within its time limit
  kCannotRun,   // its program is there but cannot be started
};

// Every row that is a program, side by side: all are started before the
// first is waited for, so they cost as much as the slowest one, without a
// thread each. Results in row order; rows that are no program pass.
std::vector<ProbeResult> ProbeAll(const ToolEnvironment& env, const std::vector<Requirement>& rows);
ProbeResult Probe(const ToolEnvironment& env, const Requirement& row);

ToolState StateOf(const Requirement& row, const ProbeResult& result);
// What stands in the way of a tool whose probe had a trouble: "docker ps
// did not answer within 30s", "git cannot be run: <reason>"; empty without one.
std::string TroubleText(const Requirement& row, const ProbeResult& result);
// Installed, whether or not its daemon runs: what an installation must achieve.
bool IsInstalled(const Requirement& row, const ProbeResult& result);

}  // namespace nimbrel::prerequisites
