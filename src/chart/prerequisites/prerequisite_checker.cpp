/*
 * Builds a fixed table of requirements, each with a callable that tests it and one that gives its
 * help text, and runs the tests in table order to collect the names that fail. Construction probes
 * nothing; the tests run when they are called.
 */
#include "chart/prerequisites/prerequisite_checker.h"

#include "chart/prerequisites/certificate_installer.h"
#include "chart/prerequisites/memory_checker.h"
#include "chart/prerequisites/tool_checkers.h"

namespace nimbrel::chart::prerequisites {

PrerequisiteChecker::PrerequisiteChecker(const ChartToolEnvironment& env, const shared::Context& ctx) {
  // The lambdas keep references to the caller's `env` and `ctx` and build a short-lived checker at
  // each call, so a temporary passed here would leave them dangling.
  requirements_ = {
      {"Git", "git", [&env] { return GitChecker(env).IsInstalled(); }, [] { return GitChecker::GetInstallHelp(); }},
      {"Helm", "helm", [&env, &ctx] { return HelmInstaller(env).IsInstalled(ctx); },
       [&env] { return HelmInstaller(env).GetInstallHelp(); }},
      {"Memory", "memory", [&env] { return MemoryChecker(env).GetMemoryInfo().Sufficient; },
       [&env] { return MemoryChecker(env).GetInstallHelp(); }},
      {"Certificates", "certificates", [&env] { return CertificateInstaller(env).IsInstalled(); },
       [] { return CertificateInstaller::GetInstallHelp(); }},
  };
}

std::pair<bool, std::vector<std::string>> PrerequisiteChecker::CheckAll() const {
  std::vector<std::string> failing;
  for (const Requirement& requirement : requirements_) {
    if (!requirement.IsInstalled()) failing.push_back(requirement.Name);
  }
  // `empty()` is evaluated before the pair's constructor moves the list out.
  return {failing.empty(), std::move(failing)};
}

PrerequisiteChecker NewPrerequisiteChecker(const ChartToolEnvironment& env, const shared::Context& ctx) {
  return PrerequisiteChecker(env, ctx);
}

}  // namespace nimbrel::chart::prerequisites
