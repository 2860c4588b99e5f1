/*
 * Turns failing prerequisite checks into a dialogue with the user and, where agreed, into
 * installations or a Docker start. CheckAndInstallNonInteractive sorts the failures into missing
 * tools and a stopped daemon, then passes them to handleMissingTools and handleStoppedDocker in
 * that order; an error from the first ends the run before the second. The checker and the tool
 * installers only refer to env_, which the Installer owns. Refusals leave through endCommand,
 * which marks the outcome as already reported, so the explanation has to be printed before it is
 * called.
 */
#include "cluster/prerequisites/installer.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "cluster/prerequisites/docker.h"
#include "cluster/prerequisites/prerequisite_checker.h"
#include "cluster/prerequisites/tool_installers.h"
#include "shared/error/outcome.h"
#include "shared/report/error_handler.h"
#include "shared/ui/prompts.h"
#include "shared/ui/spinner.h"
#include "shared/ui/style.h"
#include "shared/ui/table.h"
#include "shared/ui/terminal.h"
#include "shared/text/strings.h"

namespace nimbrel::cluster {
namespace {

using shared::Fail;
using shared::Status;
namespace ui = shared::ui;

// A prompt answer; an interruption ends the command on the spot.
shared::Result<bool> Ask(const std::string& question, std::string_view failure_context) {
  auto answer = ui::ConfirmActionInteractive(question, true);
  if (answer) return answer;
  // An outcome that ends the command is passed on as it is; other errors get the caller's context
  // in front.
  if (auto ended = shared::report::HandleConfirmationError(answer.error())) return Fail(*ended);
  return Fail(shared::Wrap(failure_context, answer.error()));
}

// The command ends with status 1 after what was shown (the declined path).
Status endCommand(std::string why) { return Fail(shared::Reported(1, shared::Error(std::move(why)))); }

// "tool: how" split at the first ": ", the tool in cyan.
std::vector<std::string> InstructionRow(const std::string& help) {
  // The space is part of the separator, so the "://" of a link does not split the text. For "k3d:
  // Download" the colon is at 3 and the second column starts at 5.
  const auto colon = help.find(": ");
  if (colon == std::string::npos) return {"", help};
  return {ui::Cyan(help.substr(0, colon)), help.substr(colon + 2)};
}

}  // namespace

Status Installer::CheckAndInstallNonInteractive(bool non_interactive) {
  const auto [all_present, failing] = NewPrerequisiteChecker(env_).CheckAll();
  if (all_present) return shared::Ok();
  // Checks ended by an interruption say nothing about the tools.
  if (env_.ctx.done()) return Fail(shared::Interrupted());

  // A failed Docker check has two causes with different remedies, told apart by whether docker is
  // on PATH. With Docker and k3d failing and docker on PATH, missing becomes {k3d} and
  // docker_stopped is true, so k3d is dealt with first and the daemon after it.
  std::vector<std::string> missing;
  bool docker_stopped = false;
  for (const std::string& name : failing) {
    if (shared::text::ToLower(name) != "docker") {
      missing.push_back(name);
    } else if (!env_.OnPath("docker")) {
      missing.emplace_back("Docker");
    } else {
      docker_stopped = true;
    }
  }

  if (!missing.empty()) {
    if (auto handled = handleMissingTools(missing, non_interactive); !handled) return handled;
  }
  if (docker_stopped) return handleStoppedDocker(non_interactive);
  return shared::Ok();
}

Status Installer::handleMissingTools(const std::vector<std::string>& missing, bool non_interactive) {
  ui::Warning(fmt::format("Missing Prerequisites: {}", fmt::join(missing, ", ")));
  const std::string why = fmt::format("missing prerequisites: {}", fmt::join(missing, ", "));
  // This case comes before the canInstallAll test, so a non-interactive run also tries tools that
  // cannot be installed here; their refusal then ends up as a warning below.
  if (non_interactive) {
    ui::Info("Auto-installing prerequisites (non-interactive mode)...");
  } else if (!env_.interactive || !canInstallAll(missing)) {
    // Nobody to answer, or nothing that could install them: asking would
    // only lead to a refusal. Say how to install them instead.
    showManualInstructions();
    return endCommand(why);
  } else {
    auto confirmed = Ask("Would you like me to install them automatically?", "failed to get user confirmation");
    // Ask has already added its context or chosen the final outcome, so the error is passed on
    // without another wrapping.
    if (!confirmed) return Fail(confirmed.error());
    if (!*confirmed) {
      showManualInstructions();
      return endCommand(why);
    }
  }
  auto installed = installSpecificTools(missing);
  if (installed) {
    ui::Success("All missing tools installed successfully!");
    return shared::Ok();
  }
  // Only the interactive run hands the installation error to its caller; the non-interactive one
  // turns it into a warning and goes on.
  if (!non_interactive) return installed;
  ui::Warning(fmt::format("Failed to install some prerequisites: {}", installed.error().message()));
  ui::Info("Continuing anyway (non-interactive mode)...");
  return shared::Ok();
}

Status Installer::handleStoppedDocker(bool non_interactive) {
  ui::Warning("Docker is not running.");
  if (non_interactive) {
    ui::Info("Attempting to start Docker automatically (non-interactive mode)...");
    // In this mode neither a failed launch nor a daemon that stays down is an error: both are
    // shown and the result is still Ok.
    if (auto started = StartDocker(env_); !started) {
      ui::Warning(fmt::format("Could not start Docker automatically: {}", started.error().message()));
      ui::Info("Docker must be started manually. Continuing anyway...");
      return shared::Ok();
    }
    ui::Spinner spinner("Waiting for Docker to start...");
    if (WaitForDocker(env_)) {
      spinner.Success("Docker started successfully");
    } else {
      spinner.Warning("Docker failed to start automatically");
      ui::Info("Please ensure Docker is running before cluster operations.");
    }
    return shared::Ok();
  }

  if (!env_.interactive) {
    showDockerStartInstructions();
    return endCommand("Docker is not running");
  }
  auto confirmed = Ask("Would you like me to start Docker for you?", "failed to get Docker start confirmation");
  if (!confirmed) return Fail(confirmed.error());
  if (!*confirmed) {
    showDockerStartInstructions();
    return endCommand("Docker is not running");
  }
  if (auto started = StartDocker(env_); !started) {
    // An interruption also makes the launch command fail, so it is ruled out before Docker is
    // blamed and advice is printed.
    if (env_.ctx.done()) return Fail(shared::Interrupted());
    ui::Error(fmt::format("Failed to start Docker: {}", started.error().message()));
    ui::Info("Please start Docker Desktop manually and try again.");
    return endCommand("failed to start Docker");
  }
  {
    ui::Spinner spinner("Waiting for Docker to start...");
    if (auto waited = WaitForDocker(env_); !waited) {
      // An interrupted wait skips the failure text and keeps its own error, unlike a timeout,
      // which becomes a reported refusal.
      if (shared::IsInterrupted(waited.error())) return Fail(waited.error());
      spinner.Fail("Docker failed to start");
      ui::Info("Please start Docker Desktop manually and try again.");
      return endCommand("Docker failed to start");
    }
    spinner.Success("Docker started successfully");
  }
  return shared::Ok();
}

Status Installer::installSpecificTools(const std::vector<std::string>& tools) {
  ui::Info(fmt::format("Starting installation of {} tool(s): {}", tools.size(), fmt::join(tools, ", ")));
  // Tools are installed one at a time in list order, and the first failure returns at once,
  // leaving the later ones untried. The spinner counts from one: the second of three shows [2/3].
  for (std::size_t i = 0; i < tools.size(); ++i) {
    const std::string& tool = tools[i];
    ui::Spinner spinner(fmt::format("[{}/{}] Installing {}...", i + 1, tools.size(), tool));
    if (auto installed = installTool(tool); !installed) {
      spinner.Fail(fmt::format("Failed to install {}: {}", tool, installed.error().message()));
      return Fail(shared::Wrap(fmt::format("failed to install {}", tool), installed.error()));
    }
    spinner.Success(fmt::format("{} installed successfully", tool));
  }

  // A successful install command does not prove that the tool can be used, so each one is checked
  // again. Docker only has to be on PATH here, as its daemon may still be down, while kubectl and
  // k3d have to run.
  std::vector<std::string> still_missing;
  for (const std::string& tool : tools) {
    const std::string name = shared::text::ToLower(tool);
    if (name == "docker" && !DockerInstaller(env_).IsInstalled()) still_missing.emplace_back("Docker");
    if (name == "kubectl" && !KubectlInstaller(env_).IsInstalled()) still_missing.emplace_back("kubectl");
    if (name == "k3d" && !K3dInstaller(env_).IsInstalled()) still_missing.emplace_back("k3d");
  }
  if (still_missing.empty()) return shared::Ok();
  const std::string names = fmt::format("{}", fmt::join(still_missing, ", "));
  ui::Warning(fmt::format("Some tools failed to install: {}", names));
  return Fail(fmt::format("installation failed for: {}", names));
}

// One tool without a usable installer rules out the offer for the whole list. On Linux with
// Homebrew, {kubectl, k3d} passes, but adding Docker makes it false. Unknown names count as not
// installable; an empty list would pass, though the caller passes only non-empty ones.
bool Installer::canInstallAll(const std::vector<std::string>& tools) const {
  return std::all_of(tools.begin(), tools.end(), [this](const std::string& tool) {
    const std::string name = shared::text::ToLower(tool);
    if (name == "docker") return DockerInstaller(env_).CanInstall();
    if (name == "kubectl") return KubectlInstaller(env_).CanInstall();
    if (name == "k3d") return K3dInstaller(env_).CanInstall();
    return false;
  });
}

Status Installer::installTool(const std::string& tool) {
  // Names arrive as displayed, such as "Docker", so they are compared in lower case here as in
  // canInstallAll and in the check after installing. A new tool needs a branch in all three
  // places.
  const std::string name = shared::text::ToLower(tool);
  if (name == "docker") return DockerInstaller(env_).Install();
  if (name == "kubectl") return KubectlInstaller(env_).Install();
  if (name == "k3d") return K3dInstaller(env_).Install();
  return Fail(fmt::format("unknown tool: {}", tool));
}

void Installer::showManualInstructions() const {
  ui::Println();
  ui::Info("Installation skipped. Here are manual installation instructions:");
  // All three tools are listed, whichever are missing. Passing false for on_path selects Docker's
  // installation text, which has the "tool: how" form InstructionRow splits.
  ui::PrintTable({{"Tool", "Installation Instructions"},
                  InstructionRow(DockerInstallHelp(env_, /*on_path=*/false)),
                  InstructionRow(KubectlInstallHelp(env_)),
                  InstructionRow(K3dInstallHelp(env_))},
                 /*has_header=*/true);
}

void Installer::showDockerStartInstructions() const {
  ui::Println();
  ui::Info("Please start Docker manually and try again:");
  if (env_.platform == Platform::kMacOS) {
    ui::Println("• Start Docker Desktop from Applications or Launchpad");
    ui::Println("• Or run from Terminal:");
    ui::Println("  " + ui::Cyan("open -a Docker"));
    ui::Println("• Wait for Docker to fully start (menu bar icon should show running)");
    return;
  }
  // These are the two commands StartDocker tries on Linux, in the opposite order and with sudo for
  // the daemon.
  ui::Println("• Start the Docker daemon:");
  ui::Println("  " + ui::Cyan("sudo systemctl start docker"));
  ui::Println("• Or start Docker Desktop:");
  ui::Println("  " + ui::Cyan("systemctl --user start docker-desktop"));
  ui::Println("• Wait for Docker to fully start ('docker ps' should succeed)");
}

Installer NewInstaller(ToolEnvironment env) { return Installer(std::move(env)); }

// The temporary Installer lives until the full expression ends, so the references to its env_ hold
// for the whole dialogue.
Status CheckPrerequisites(const shared::Context& ctx) { return NewInstaller(DefaultToolEnvironment(ctx)).CheckAndInstall(); }

}  // namespace nimbrel::cluster
