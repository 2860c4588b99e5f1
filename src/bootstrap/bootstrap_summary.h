#pragma once
// The account a bootstrap gives at its end, whatever the end: each phase
// with the time it took, the total, and for a run that stopped the phase it
// stopped in. Shown on the terminal, written to the run log, or printed as
// one JSON document (`--output json`).

#include <string>

#include "shared/error/error.h"
#include "shared/report/phase_timer.h"

namespace nimbrel::bootstrap {

enum class BootstrapEnd { kSucceeded, kFailed, kInterrupted, kDeclined };

// How a bootstrap's outcome ended: an interruption and a declined question
// are told apart from failures by their kind.
BootstrapEnd EndOf(const shared::Status& outcome);

struct BootstrapSummary {
  std::string Cluster;
  BootstrapEnd End = BootstrapEnd::kSucceeded;
  // The environment was finished before this run: nothing was installed.
  bool AlreadyReady = false;
  shared::report::PhaseFigures Figures;
};

// One line per phase ("  ArgoCD         1.25s  done"), the total, then how
// the run ended: the environment is ready, or the phase it stopped in and
// that running the same command again continues from there. Plain text.
std::string SummaryText(const BootstrapSummary& summary);

// The JSON document of `bootstrap --output json`, with a final newline:
//   {"cluster": "nimbrel-dev", "status": "succeeded", "already_ready": false,
//    "failed_phase": null, "total_seconds": 12.5,
//    "phases": [{"name": "prerequisites", "status": "done", "seconds": 0.8}, ...]}
// "status" is "succeeded", "failed", "interrupted" or "declined"; a phase's
// "status" is "done", "failed" or "not-run".
std::string SummaryDocument(const BootstrapSummary& summary);

}  // namespace nimbrel::bootstrap
