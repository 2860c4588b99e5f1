#pragma once
// The account a bootstrap gives at its end, whatever the end: each phase
// with the time it took, the total, and for a run that stopped the phase it
// stopped in. Shown on the terminal, written to the run log, or printed as
// one JSON document (`--output json`).

#include <string>

#include "shared/error/ending.h"
#include "shared/report/phase_timer.h"

namespace nimbrel::bootstrap {

struct BootstrapSummary {
  std::string Cluster;
  // How the run ended: shared::EndingOf its outcome.
  shared::Ending End = shared::Ending::kFinished;
  // The environment was finished before this run: nothing was installed.
  bool AlreadyReady = false;
  shared::report::PhaseFigures Figures;
  // The kube context chosen with --kube-context (the cluster phase did not
  // run); empty for a k3d cluster bootstrap created or found.
  std::string KubeContext;
};

// One line per phase ("  ArgoCD         1.25s  done"), the total, then how
// the run ended: the environment is ready, or the phase it stopped in (or
// the last it finished, when it stopped between two) and that running the
// same command again continues from there. Plain text.
std::string SummaryText(const BootstrapSummary& summary);

// The JSON document of `bootstrap --output json`, with a final newline:
//   {"cluster": "nimbrel-dev", "status": "succeeded", "already_ready": false,
//    "failed_phase": null, "total_seconds": 12.5,
//    "phases": [{"name": "prerequisites", "status": "done", "seconds": 0.8}, ...]}
// A run on a chosen context adds "kube_context": "<name>" after "cluster".
// "status" is "succeeded" or the ending's name (shared::EndingName: "failed",
// "interrupted", "declined", "deadline", "time-limit", "output-closed").
// "failed_phase" is the phase the run stopped in, whatever the ending; null
// for a success or a stop between two phases. A phase's "status" is "done"
// (it finished), "failed" (the run stopped in it), "declined" (the user
// said no in it) or "not-run".
std::string SummaryDocument(const BootstrapSummary& summary);

}  // namespace nimbrel::bootstrap
