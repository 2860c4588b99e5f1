#include "chart/prerequisites/installer.h"

#include <fmt/format.h>

#include "chart/prerequisites/certificate_installer.h"
#include "chart/prerequisites/memory_checker.h"
#include "chart/prerequisites/prerequisite_checker.h"
#include "chart/prerequisites/tool_checkers.h"
#include "shared/error/outcome.h"
#include "shared/ui/prompts.h"
#include "shared/ui/spinner.h"
#include "shared/ui/style.h"
#include "shared/ui/table.h"
#include "shared/ui/terminal.h"
#include "shared/text/strings.h"

namespace nimbrel::chart::prerequisites {
namespace {

using shared::Fail;
using shared::Status;
namespace ui = shared::ui;
using shared::text::ToLower;

// Missing names without "Memory": memory cannot be installed.
std::vector<std::string> Installable(const std::vector<std::string>& missing) {
  std::vector<std::string> tools;
  for (const std::string& name : missing) {
    if (ToLower(name) != "memory") tools.push_back(name);
  }
  return tools;
}

std::string Joined(const std::vector<std::string>& names) { return fmt::format("{}", fmt::join(names, ", ")); }

bool Cancelled(const shared::Context& ctx) {
  return ctx.done() && !shared::is(*ctx.err(), shared::DeadlineExceeded());
}

bool IsPromptInterruption(const shared::Error& err) {
  return shared::IsInterrupted(err) || err.message() == "interrupted" || err.message() == "interrupt" ||
         err.message() == "^C";
}

// "tool: how" split at the first ": ", the tool in cyan.
std::vector<std::string> InstructionRow(const std::string& help) {
  const auto colon = help.find(": ");
  if (colon == std::string::npos) return {"", help};
  return {ui::Cyan(help.substr(0, colon)), help.substr(colon + 2)};
}

}  // namespace

Status Installer::CheckAndInstallNonInteractive(const shared::Context& ctx, bool non_interactive) {
  const auto missing = NewPrerequisiteChecker(env_, ctx).CheckAll().second;

  const MemoryInfo memory = MemoryChecker(env_).GetMemoryInfo();
  if (!memory.Sufficient) {
    ui::Warning(fmt::format("⚠️  Memory Warning: {} MB available, {} MB recommended\n", memory.CurrentMB,
                            memory.RecommendedMB));
    ui::Info("Charts may not deploy successfully with insufficient memory. Consider adding more RAM.");
    ui::Println();
  }

  const std::vector<std::string> tools = Installable(missing);
  if (tools.empty()) return shared::Ok();
  ui::Warning(fmt::format("Missing Prerequisites: {}\n", Joined(tools)));

  if (non_interactive) {
    ui::Info("Auto-installing prerequisites (non-interactive mode)...");
  } else {
    // Asking only makes sense when someone can answer and something can be done.
    if (!env_.stdin_is_terminal() || !canInstallAny(tools)) {
      showManualInstructions();
      return Fail(shared::Declined("prerequisites missing and no automatic installation possible"));
    }
    auto confirmed = ui::ConfirmActionInteractive("Would you like me to install them automatically?", true);
    if (!confirmed) {
      if (IsPromptInterruption(confirmed.error())) return Fail(shared::Interrupted());
      return Fail(shared::Wrap("failed to get user confirmation", confirmed.error()));
    }
    if (!*confirmed) {
      showManualInstructions();
      return Fail(shared::Declined("prerequisite installation declined"));
    }
  }

  auto installed = installMissingToolsNonInteractive(ctx, tools, non_interactive);
  if (installed) return installed;
  if (!non_interactive || shared::IsInterrupted(installed.error())) return installed;
  ui::Warning(fmt::format("Failed to install some prerequisites: {}\n", installed.error().message()));
  ui::Info("Continuing anyway (non-interactive mode)...");
  return shared::Ok();
}

Status Installer::installMissingToolsNonInteractive(const shared::Context& ctx, const std::vector<std::string>& tools,
                                                    bool non_interactive) {
  if (tools.empty()) {
    ui::Success("All prerequisites are already installed.");
    return shared::Ok();
  }
  ui::Info(fmt::format("Starting installation of {} prerequisite(s): {}\n", tools.size(), Joined(tools)));
  for (size_t i = 0; i < tools.size(); ++i) {
    const std::string& tool = tools[i];
    if (ToLower(tool) == "memory") continue;
    ui::Spinner spinner(fmt::format("[{}/{}] Installing {}...", i + 1, tools.size(), tool));
    auto installed = installToolNonInteractive(ctx, tool, non_interactive);
    if (Cancelled(ctx)) {
      spinner.Stop();
      return Fail(shared::Interrupted());
    }
    if (installed) {
      spinner.Success(fmt::format("{} installed successfully", tool));
    } else if (!non_interactive) {
      spinner.Fail(fmt::format("Failed to install {}: {}", tool, installed.error().message()));
      return Fail(shared::Wrap(fmt::format("failed to install {}", tool), installed.error()));
    } else {
      spinner.Warning(fmt::format("Skipped {}: {}", tool, installed.error().message()));
    }
  }

  const std::vector<std::string> still_missing = Installable(NewPrerequisiteChecker(env_, ctx).CheckAll().second);
  if (still_missing.empty()) {
    ui::Success("All prerequisites installed successfully!");
    return shared::Ok();
  }
  ui::Warning(fmt::format("Some tools are still missing: {}\n", Joined(still_missing)));
  if (non_interactive) {
    ui::Info("Continuing with available tools (non-interactive mode)...");
    return shared::Ok();
  }
  return Fail(fmt::format("installation completed but some tools are still missing: {}", Joined(still_missing)));
}

Status Installer::installToolNonInteractive(const shared::Context& ctx, const std::string& tool,
                                            bool non_interactive) {
  const std::string name = ToLower(tool);
  if (name == "git") return GitChecker(env_).Install();
  if (name == "helm") return HelmInstaller(env_).Install(ctx);
  if (name == "memory") {
    return Fail(
        "memory cannot be automatically increased. Please add more physical RAM or increase virtual memory "
        "allocation");
  }
  if (name == "certificates") {
    if (non_interactive) {
      ui::Info("Skipping certificate generation in non-interactive mode (not needed for CI/CD)");
      return shared::Ok();
    }
    return CertificateInstaller(env_).Install(ctx);
  }
  return Fail(fmt::format("unknown tool: {}", tool));
}

bool Installer::canInstallAny(const std::vector<std::string>& tools) const {
  for (const std::string& tool : tools) {
    const std::string name = ToLower(tool);
    if (name == "helm" && HelmInstaller(env_).CanInstall()) return true;
    if (name == "certificates" && CertificateInstaller(env_).CanInstall()) return true;
    // Git counts once it has appeared on PATH since the check.
    if (name == "git" && GitChecker(env_).IsInstalled()) return true;
  }
  return false;
}

void Installer::showManualInstructions() const {
  ui::Println();
  ui::Info("Installation skipped. Here are manual installation instructions:");
  ui::PrintTable({{"Tool", "Installation Instructions"},
                  InstructionRow(GitChecker::GetInstallHelp()),
                  InstructionRow(HelmInstaller(env_).GetInstallHelp()),
                  InstructionRow(MemoryChecker(env_).GetInstallHelp()),
                  InstructionRow(CertificateInstaller::GetInstallHelp())},
                 /*has_header=*/true);
}

Status Installer::RegenerateCertificatesOnly(const shared::Context& ctx) {
  ui::Spinner spinner("Refreshing certificates...");
  auto refreshed = CertificateInstaller(env_).ForceRegenerate(ctx);
  if (refreshed) {
    spinner.Info("Certificates refreshed");
    return shared::Ok();
  }
  if (shared::IsInterrupted(refreshed.error())) {
    spinner.Stop();
    return refreshed;
  }
  if (shared::text::Contains(refreshed.error().message(), "user cancelled")) {
    spinner.Warning("Certificate trust skipped (deployment would be unsecure)");
  } else {
    spinner.Warning(fmt::format("Could not refresh certificates: {}", refreshed.error().message()));
  }
  // The installation goes on without fresh certificates.
  return shared::Ok();
}

Installer NewInstaller(ChartToolEnvironment env) { return Installer(std::move(env)); }

}  // namespace nimbrel::chart::prerequisites
