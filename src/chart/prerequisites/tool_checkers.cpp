/*
 * Tests for Git and Helm, words their install instructions and installs Helm where Homebrew is
 * present. Git needs only a PATH lookup, while Helm must also run.
 */
#include "chart/prerequisites/tool_checkers.h"

#include <fmt/format.h>

#include "chart/prerequisites/install_links.h"

namespace nimbrel::chart::prerequisites {

std::string GitChecker::GetInstallHelp() {
  return fmt::format(
      "Git is required for cloning chart repositories.\n"
      "\n"
      "Installation instructions:\n"
      "  macOS:    brew install git\n"
      "  Ubuntu:   sudo apt-get install git\n"
      "  CentOS:   sudo yum install git\n"
      "  Windows:  Download from {}\n"
      "\n"
      "After installation, verify with: git --version",
      kGitWindowsDownload);
}

shared::Status GitChecker::Install() const {
  // Nothing gets installed here: the lookup is repeated, and a git still missing fails with the
  // whole help text in the error.
  if (IsInstalled()) return shared::Ok();
  return shared::Fail(fmt::format("git is not installed. {}", GetInstallHelp()));
}

// Running the program catches a helm that is on PATH but broken, which a lookup alone would pass.
bool HelmInstaller::IsInstalled(const shared::Context& ctx) const { return env_.Runs(ctx, "helm", {"version"}); }

std::string HelmInstaller::GetInstallHelp() const {
  return fmt::format("Helm: Download from {} or install via Homebrew 'brew install helm'", kHelmInstallGuide);
}

shared::Status HelmInstaller::Install(const shared::Context& ctx) const {
  // Homebrew's presence decides, not the platform, whose name only goes into the refusal.
  if (CanInstall()) return BrewInstall(env_, ctx, "helm");
  return shared::Fail(fmt::format("automatic Helm installation on {} not supported. Please install from {}",
                                  env_.tools.PlatformName(), kHelmInstallGuide));
}

shared::Status BrewInstall(const ChartToolEnvironment& env, const shared::Context& ctx, const std::string& formula) {
  auto run = env.tools.executor->Execute(ctx, "brew", {"install", formula});
  if (run.ok()) return shared::Ok();
  // The run's own error is wrapped, not replaced, so the cause stays readable behind the formula's
  // name.
  return shared::Fail(shared::Wrap(fmt::format("brew install {} failed", formula), run.status.error()));
}

}  // namespace nimbrel::chart::prerequisites
