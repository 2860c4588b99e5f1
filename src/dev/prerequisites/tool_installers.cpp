/*
 * Installs the developer tools through Homebrew and tells the user where to get them by hand. The
 * shared base class does the checking and installing from a small record of facts, while each
 * derived class supplies those facts and its own help text. NewToolInstaller picks the class for a
 * tool key.
 */
#include "dev/prerequisites/tool_installers.h"

#include <fmt/format.h>

#include "dev/models/dev_errors.h"
#include "shared/context/context.h"
#include "shared/error/outcome.h"

namespace nimbrel::dev::prerequisites {
namespace {

using cluster::Platform;

constexpr std::string_view kJqPage = "https://jqlang.github.io/jq/download/";
constexpr std::string_view kTelepresencePage = "https://telepresence.io/docs/install/client";

// Platforms other than macOS are sent to the standalone binary section.
std::string_view SkaffoldPage(Platform platform) {
  return platform == Platform::kMacOS ? "https://skaffold.dev/docs/install/#homebrew"
                                      : "https://skaffold.dev/docs/install/#standalone-binary";
}

}  // namespace

// Looks only for the command on the search path; it neither runs the tool nor checks its version.
bool BrewToolInstaller::IsInstalled() const { return env_.OnPath(std::string(facts_.Key)); }

bool BrewToolInstaller::CanInstall() const { return env_.OnPath("brew"); }

// Success means that the brew run succeeded. Whether the command can now be found is a separate
// question, which callers settle with IsInstalled.
shared::Status BrewToolInstaller::Install(const shared::Context& ctx) const {
  if (!CanInstall()) {
    return shared::Fail(shared::Error::Typed(
        ErrToolMissing{}, fmt::format("automatic {} installation on {} not supported. Please install from {}",
                                      facts_.DisplayName, env_.PlatformName(), facts_.Page)));
  }
  auto run = env_.executor->Execute(ctx, "brew", {"install", std::string(facts_.Formula)});
  if (!run.ok()) {
    // Asked first, because a run stopped by the user also ends as not ok and would otherwise be
    // reported as a failed installation.
    if (shared::WasInterrupted(ctx)) return shared::Fail(shared::Interrupted());
    return shared::Fail(shared::Error::Typed(
        ErrToolMissing{}, fmt::format("brew install {}: {}", facts_.Formula, run.status.error().message()),
        run.status.error()));
  }
  return shared::Ok();
}

JqInstaller::JqInstaller(const cluster::ToolEnvironment& env)
    : BrewToolInstaller(env, ToolFacts{"jq", "jq", "jq", kJqPage}) {}

std::string JqInstaller::GetInstallHelp() const { return fmt::format("jq: Install from {}", kJqPage); }

ScaffoldInstaller::ScaffoldInstaller(const cluster::ToolEnvironment& env)
    : BrewToolInstaller(env, ToolFacts{"skaffold", "Skaffold", "skaffold", SkaffoldPage(env.platform)}) {}

std::string ScaffoldInstaller::GetInstallHelp() const {
  return fmt::format("Run 'brew install skaffold' or download from {}", facts_.Page);
}

// The formula is a full tap path and differs from the command: "telepresence" is what IsInstalled
// looks for, the long name is what brew installs.
TelepresenceInstaller::TelepresenceInstaller(const cluster::ToolEnvironment& env)
    : BrewToolInstaller(env, ToolFacts{"telepresence", "Telepresence", "telepresenceio/telepresence/telepresence-oss",
                                       kTelepresencePage}) {}

std::string TelepresenceInstaller::GetInstallHelp() const { return fmt::format("Install from {}", kTelepresencePage); }

// Keys are compared exactly, in lower case. An unknown key gives null, which callers must test
// before use.
std::unique_ptr<ToolInstaller> NewToolInstaller(const cluster::ToolEnvironment& env, std::string_view key) {
  if (key == "jq") return std::make_unique<JqInstaller>(env);
  if (key == "skaffold") return std::make_unique<ScaffoldInstaller>(env);
  if (key == "telepresence") return std::make_unique<TelepresenceInstaller>(env);
  return nullptr;
}

}  // namespace nimbrel::dev::prerequisites
