#pragma once
// The chart prerequisite dialogue: report what is missing, offer to install
// it (or install it unasked in non-interactive mode), and show manual
// instructions when the offer is declined or cannot be made. Also the
// certificate refresh every interactive installation runs.
//
// Outcomes: a declined offer (or one that cannot be made: no installer here,
// or no terminal to answer on) prints the instructions and returns a
// shared::Declined() outcome; an interrupted question or a cancelled
// context returns shared::Interrupted(). Neither is printed again above.
// The non-interactive path never fails for a missing tool.

#include <string>
#include <vector>

#include "chart/prerequisites/chart_tool_environment.h"
#include "shared/error/error.h"

namespace nimbrel::chart::prerequisites {

class Installer {
 public:
  explicit Installer(ChartToolEnvironment env) : env_(std::move(env)) {}

  shared::Status CheckAndInstallNonInteractive(const shared::Context& ctx, bool non_interactive);
  // Refreshes the certificates under a spinner; only an interruption fails it.
  shared::Status RegenerateCertificatesOnly(const shared::Context& ctx);

  // Steps, public for tests.
  shared::Status installMissingToolsNonInteractive(const shared::Context& ctx, const std::vector<std::string>& tools,
                                                   bool non_interactive);
  shared::Status installToolNonInteractive(const shared::Context& ctx, const std::string& tool, bool non_interactive);
  void showManualInstructions() const;
  // True when at least one of `tools` can be installed here.
  [[nodiscard]] bool canInstallAny(const std::vector<std::string>& tools) const;

 private:
  ChartToolEnvironment env_;
};

Installer NewInstaller(ChartToolEnvironment env);

}  // namespace nimbrel::chart::prerequisites
