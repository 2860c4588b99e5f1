/*
 * Makes sure a workflow's tools and a local cluster are there before it starts. The tool step
 * comes first, and its failure is returned as it is, so the cluster is looked for only once the
 * tools are usable. Missing tools are collected in one pass, then either explained, or offered to
 * the user and installed one after another. Failures that were already shown on screen are wrapped
 * with shared::Reported and exit code 1.
 */
#include "dev/prerequisites/dev_prerequisites.h"

#include <unistd.h>

#include <map>
#include <memory>

#include <fmt/format.h>

#include "dev/models/dev_errors.h"
#include "dev/models/names.h"
#include "dev/prerequisites/tool_installers.h"
#include "shared/context/context.h"
#include "shared/error/outcome.h"
#include "shared/text/strings.h"
#include "shared/ui/prompts.h"
#include "shared/ui/spinner.h"
#include "shared/ui/style.h"
#include "shared/ui/table.h"
#include "shared/ui/terminal.h"

namespace nimbrel::dev::prerequisites {
namespace {

using shared::Error;
using shared::Fail;
using shared::Status;
namespace ui = shared::ui;

using Installers = std::map<std::string, std::unique_ptr<ToolInstaller>>;

// Tools without an installer have no help text to show and are left out of the table.
void showInstallationInstructions(const std::vector<std::string>& missing, const Installers& installers) {
  ui::Println();
  ui::Info("Installation skipped. Here are manual installation instructions:");
  ui::TableRows rows{{"Tool", "Installation Instructions"}};
  for (const std::string& tool : missing) {
    const auto found = installers.find(shared::text::ToLower(tool));
    if (found == installers.end() || !found->second) continue;
    rows.push_back({ui::Cyan(tool), found->second->GetInstallHelp()});
  }
  ui::PrintTable(rows, /*has_header=*/true);
}

// Installs in the given order and stops at the first failure: tools installed before it stay
// installed, and those after it are not tried.
Status installTools(const shared::Context& ctx, const std::vector<std::string>& missing, const Installers& installers) {
  ui::Info(fmt::format("Starting installation of {} tool(s): {}\n", missing.size(), fmt::join(missing, ", ")));
  for (size_t i = 0; i < missing.size(); ++i) {
    const std::string& tool = missing[i];
    ui::Spinner spinner(fmt::format("[{}/{}] Installing {}...", i + 1, missing.size(), tool));
    const auto found = installers.find(shared::text::ToLower(tool));
    // checkAndInstallTools gets here only when each missing tool has an installer, so this guards
    // the lookup against other uses.
    if (found == installers.end() || !found->second) {
      spinner.Fail(fmt::format("Unknown tool: {}", tool));
      return Fail(fmt::format("unknown tool: {}", tool));
    }
    const ToolInstaller& installer = *found->second;
    auto installed = installer.Install(ctx);
    // A successful run is not enough: the command must also be found. Replacing the result with a
    // failure here sends it through the same error handling below.
    if (installed && !installer.IsInstalled()) {
      // Installed somewhere the search path does not reach: still unusable.
      installed = Fail(Error::Typed(ErrToolMissing{}, fmt::format("{} is still not on the search path", tool)));
    }
    if (!installed) {
      // Tested before the general failure, so that an interruption goes up unchanged and is not
      // turned into ErrToolMissing.
      if (shared::IsInterrupted(installed.error())) {
        spinner.Fail(fmt::format("Installation of {} interrupted", tool));
        return installed;
      }
      // Error text from the installation goes to the terminal here, so control characters are
      // removed first.
      spinner.Fail(fmt::format("Failed to install {}: {}", tool, StripControl(installed.error().message())));
      ui::Info(fmt::format("Please install {} manually: {}\n", tool, installer.GetInstallHelp()));
      return Fail(Error::Typed(ErrToolMissing{},
                               fmt::format("failed to install {}: {}", tool, installed.error().message()),
                               installed.error()));
    }
    spinner.Success(fmt::format("{} installed successfully", tool));
  }
  return shared::Ok();
}

}  // namespace

bool PrerequisiteOptions::StdinIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

Status checkAndInstallTools(const shared::Context& ctx, const PrerequisiteOptions& options,
                            const std::vector<std::string>& tools) {
  Installers installers;
  // NewToolInstaller gives null for a name it does not know. The null is kept, and the loop below
  // counts that tool as missing and not installable.
  for (const std::string& tool : tools) installers[tool] = NewToolInstaller(options.Env, tool);

  std::vector<std::string> missing;
  bool can_install = true;
  for (const std::string& tool : tools) {
    const auto& installer = installers[shared::text::ToLower(tool)];
    if (installer && installer->IsInstalled()) continue;
    missing.push_back(tool);
    // All or nothing: a single missing tool that cannot be installed turns the offer off for the
    // others too, and the user gets manual instructions for the whole list.
    if (!installer || !installer->CanInstall()) can_install = false;
  }
  if (missing.empty()) return shared::Ok();

  ui::Warning(fmt::format("Missing Prerequisites: {}\n", fmt::join(missing, ", ")));
  // Without Homebrew nothing could be installed, and without a terminal
  // nobody can answer: the instructions are all there is to give.
  if (!can_install || !options.Interactive) {
    showInstallationInstructions(missing, installers);
    return Fail(shared::Reported(1, shared::Declined("missing tools cannot be installed automatically")));
  }

  auto confirmed = ui::ConfirmActionInteractive("Would you like me to install them automatically?", true);
  // An error here means that the question got no answer, which is different from a "no". A
  // cancelled question ends as Interrupted; other errors are wrapped with their cause.
  if (!confirmed) {
    if (shared::IsCancellation(confirmed.error())) return Fail(shared::Interrupted());
    return Fail(shared::Wrap("failed to get user confirmation", confirmed.error()));
  }
  // A "no" ends like the case where nobody could be asked: instructions first, then a declined
  // outcome with exit code 1.
  if (!*confirmed) {
    showInstallationInstructions(missing, installers);
    return Fail(shared::Reported(1, shared::Declined("installation of missing tools declined")));
  }
  return installTools(ctx, missing, installers);
}

// One listed cluster is enough. A missing lister, a failed listing and an empty list all end in
// the same message and ErrNoClusters.
Status checkClusterAvailability(const PrerequisiteOptions& options) {
  bool found = false;
  if (options.Clusters != nullptr) {
    auto clusters = options.Clusters->ListClusters();
    found = clusters && !clusters->empty();
  }
  if (found) return shared::Ok();
  ui::Error("No clusters found. Create a cluster first with: nimbrel cluster create");
  return Fail(shared::Reported(1, Error::Typed(ErrNoClusters{}, "no clusters found")));
}

Status CheckInterceptPrerequisites(const shared::Context& ctx, const PrerequisiteOptions& options) {
  // Both tools are checked together, so a user lacking both is asked once; the missing ones are
  // listed and installed in this order.
  if (auto tools = checkAndInstallTools(ctx, options, {"telepresence", "jq"}); !tools) return tools;
  return checkClusterAvailability(options);
}

Status CheckScaffoldPrerequisites(const shared::Context& ctx, const PrerequisiteOptions& options) {
  if (auto tools = checkAndInstallTools(ctx, options, {"skaffold"}); !tools) return tools;
  return checkClusterAvailability(options);
}

}  // namespace nimbrel::dev::prerequisites
