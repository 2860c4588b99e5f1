#pragma once
// Git and Helm: usable or not, how to get them, and installation. Git is
// never installed by us; Helm is installed with Homebrew where it exists and
// refused otherwise.

#include <string>

#include "chart/prerequisites/chart_tool_environment.h"
#include "shared/error/error.h"

namespace nimbrel::chart::prerequisites {

class GitChecker {
 public:
  explicit GitChecker(const ChartToolEnvironment& env) : env_(env) {}
  [[nodiscard]] bool IsInstalled() const { return env_.OnPath("git"); }
  // Nine lines of per-platform instructions.
  [[nodiscard]] static std::string GetInstallHelp();
  // Succeeds only when git has appeared on PATH meanwhile.
  [[nodiscard]] shared::Status Install() const;

 private:
  const ChartToolEnvironment& env_;
};

class HelmInstaller {
 public:
  explicit HelmInstaller(const ChartToolEnvironment& env) : env_(env) {}
  // On PATH and `helm version` succeeds.
  [[nodiscard]] bool IsInstalled(const shared::Context& ctx) const;
  [[nodiscard]] std::string GetInstallHelp() const;
  // True when Install can do anything here.
  [[nodiscard]] bool CanInstall() const { return env_.HasHomebrew(); }
  shared::Status Install(const shared::Context& ctx) const;

 private:
  const ChartToolEnvironment& env_;
};

// `brew install <formula>`; failure: "brew install <formula> failed: <cause>".
shared::Status BrewInstall(const ChartToolEnvironment& env, const shared::Context& ctx, const std::string& formula);

}  // namespace nimbrel::chart::prerequisites
