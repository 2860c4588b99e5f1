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
  // `certificates_needed` false: a cluster that brings its own certificates,
  // for which mkcert is neither checked nor run.
  explicit Installer(ChartToolEnvironment env, bool certificates_needed = true)
      : env_(std::move(env)), certificates_needed_(certificates_needed) {}

  shared::Status CheckAndInstallNonInteractive(const shared::Context& ctx, bool non_interactive);
  // Refreshes the certificates under a spinner; only an interruption fails it.
  shared::Status RegenerateCertificatesOnly(const shared::Context& ctx);

 private:
  ChartToolEnvironment env_;
  bool certificates_needed_ = true;
};

Installer NewInstaller(ChartToolEnvironment env, bool certificates_needed = true);

}  // namespace nimbrel::chart::prerequisites
