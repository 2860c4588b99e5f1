#pragma once
// The chart prerequisite check: the memory warning, then the tool dialogue
// of the prerequisites module for Git, Helm and the certificates (mkcert,
// then the certificate files). Also the certificate refresh every
// interactive installation runs.
//
// Outcomes as the module's dialogue gives them: a declined offer (or one
// that cannot be made) prints the instructions and returns
// shared::Reported(1, shared::Declined(...)); an interruption comes back as
// one. The non-interactive path never fails for a missing tool.

#include "chart/prerequisites/chart_tool_environment.h"
#include "shared/error/error.h"

namespace nimbrel::chart::prerequisites {

class Installer {
 public:
  // `cluster_on_this_machine` false: a cluster elsewhere, which brings its
  // own certificates (mkcert is neither checked nor run) and memory (the
  // preflight weighs the nodes' instead of this machine's).
  explicit Installer(ChartToolEnvironment env, bool cluster_on_this_machine = true)
      : env_(std::move(env)), cluster_on_this_machine_(cluster_on_this_machine) {}

  shared::Status CheckAndInstallNonInteractive(const shared::Context& ctx, bool non_interactive);
  // Refreshes the certificates under a spinner; only an interruption fails it.
  shared::Status RegenerateCertificatesOnly(const shared::Context& ctx);

 private:
  ChartToolEnvironment env_;
  bool cluster_on_this_machine_ = true;
};

Installer NewInstaller(ChartToolEnvironment env, bool cluster_on_this_machine = true);

}  // namespace nimbrel::chart::prerequisites
