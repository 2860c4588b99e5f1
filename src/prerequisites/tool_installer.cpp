/*
 * Installs one tool described by a Requirement and turns each outcome into a Status. InstallTool
 * leads: it tries the row's own installer, then a probe, then Homebrew, and probes again after
 * brew has run. The brew arguments are built in one place, so the command shown to the user
 * matches the one executed.
 */
#include "prerequisites/tool_installer.h"

#include <fmt/format.h>

#include "prerequisites/probe.h"
#include "shared/error/outcome.h"

namespace nimbrel::prerequisites {

bool CanInstall(const ToolEnvironment& env, const Requirement& row) {
  // No package name means Homebrew is not an option for this row, as with Git.
  if (row.Brew.Name.empty()) return false;
  if (row.Brew.MacOSOnly && env.platform != Platform::kMacOS) return false;
  return env.HasHomebrew();
}

shared::Status InstallTool(const ToolEnvironment& env, const Requirement& row, bool non_interactive) {
  if (row.Install) return row.Install(non_interactive);
  // Probed before CanInstall, so a tool that is already present succeeds even on a machine without
  // Homebrew.
  if (IsInstalled(row, Probe(env, row))) return shared::Ok();
  if (!CanInstall(env, row)) return shared::Fail(row.Refusal);
  if (auto installed = BrewInstall(env, row.Brew); !installed) return installed;
  // Installed somewhere the search path does not reach: still unusable.
  if (!IsInstalled(row, Probe(env, row))) {
    return shared::Fail(fmt::format("{} is still not on the search path", row.Program));
  }
  return shared::Ok();
}

namespace {

std::vector<std::string> BrewInstallArgs(const BrewPackage& package) {
  std::vector<std::string> args{"install"};
  if (package.Cask) args.emplace_back("--cask");
  args.push_back(package.Name);
  return args;
}

}  // namespace

std::string BrewCommand(const BrewPackage& package) {
  // For Docker's row this gives "brew install --cask docker".
  return fmt::format("brew {}", fmt::join(BrewInstallArgs(package), " "));
}

shared::Status BrewInstall(const ToolEnvironment& env, const BrewPackage& package) {
  // A download and a build may take minutes: no limit but the user's Ctrl+C.
  auto run = env.executor->Execute(env.ctx, "brew", BrewInstallArgs(package), shared::exec::TimeLimit::kLongStep);
  if (run.ok()) return shared::Ok();
  // Checked before wrapping, so a Ctrl+C is passed up as an interruption and not as a brew
  // failure. A passed deadline does not count as one and is wrapped below.
  if (shared::WasInterrupted(env.ctx)) return shared::Fail(shared::EndOf(env.ctx));
  return shared::Fail(shared::Wrap(BrewCommand(package), run.status.error()));
}

std::string RefusalText(std::string_view tool, Platform platform, std::string_view page, std::string_view product) {
  // The product brings its own trailing space: "Docker Desktop" gives "Please install Docker
  // Desktop from ...", an empty one "Please install from ...".
  return fmt::format("automatic {} installation on {} not supported. Please install {}{}from {}", tool,
                     PlatformName(platform), product, product.empty() ? "" : " ", page);
}

}  // namespace nimbrel::prerequisites
