/*
 * Starts Docker and waits until its probe passes, either unattended or after asking the user.
 * HandleStoppedDocker picks the route; each route calls StartDocker and then WaitForDocker,
 * because a launch command that succeeds does not mean the daemon answers yet. Cancellation is
 * passed on unchanged throughout, so Ctrl+C is not shown as a Docker failure.
 */
#include "prerequisites/docker_daemon.h"

#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "prerequisites/install_dialogue.h"
#include "prerequisites/probe.h"
#include "prerequisites/tool_groups.h"
#include "shared/error/outcome.h"
#include "shared/text/sanitize.h"
#include "shared/ui/spinner.h"
#include "shared/ui/style.h"
#include "shared/ui/terminal.h"

namespace nimbrel::prerequisites {
namespace {

using shared::Fail;
using shared::Status;
namespace ui = shared::ui;

struct LaunchCommand {
  const char* program;
  std::vector<std::string> args;
};

// The commands StartDocker tries, in order. Off macOS the user's Docker Desktop comes before the
// system daemon. They carry no sudo, unlike the text shown to users by DockerStartCommands.
std::vector<LaunchCommand> DockerLaunchCommands(Platform platform) {
  if (platform == Platform::kMacOS) return {{"open", {"-a", "Docker"}}};
  return {{"systemctl", {"--user", "start", "docker-desktop"}}, {"systemctl", {"start", "docker"}}};
}

// Relies on the shape of DockerStartCommands: one entry on macOS, and two elsewhere with the
// daemon first and Docker Desktop second. Changing that list means changing the indexes and labels
// here.
void showDockerStartInstructions(Platform platform) {
  const std::vector<std::string> commands = DockerStartCommands(platform);
  ui::Println();
  ui::Info("Please start Docker manually and try again:");
  if (platform == Platform::kMacOS) {
    ui::Println("• Start Docker Desktop from Applications or Launchpad");
    ui::Println("• Or run from Terminal:");
    ui::Println("  " + ui::Cyan(commands[0]));
    ui::Println("• Wait for Docker to fully start (menu bar icon should show running)");
    return;
  }
  ui::Println("• Start the Docker daemon:");
  ui::Println("  " + ui::Cyan(commands[0]));
  ui::Println("• Or start Docker Desktop:");
  ui::Println("  " + ui::Cyan(commands[1]));
  ui::Println("• Wait for Docker to fully start ('docker ps' should succeed)");
}

// The command ends with status 1 after what was shown.
Status notRunning(std::string why) { return Fail(shared::Reported(1, shared::Declined(std::move(why)))); }

// The route without questions. Its failures are returned as ordinary wrapped errors, not marked as
// reported, so the reason travels with the error.
Status startUnattended(const ToolEnvironment& env) {
  ui::Info("Attempting to start Docker automatically (non-interactive mode)...");
  if (auto started = StartDocker(env); !started) {
    if (shared::IsCancellation(started.error())) return started;
    // The cluster step would only fail on it, and be blamed.
    return Fail(shared::Wrap("could not start Docker automatically", started.error()));
  }
  ui::Spinner spinner("Waiting for Docker to start...");
  auto waited = WaitForDocker(env);
  if (waited) {
    spinner.Success("Docker started successfully");
    return shared::Ok();
  }
  if (shared::IsCancellation(waited.error())) {
    // An interrupted wait ends the spinner without a verdict, since Docker may still be coming up.
    spinner.Stop();
    return waited;
  }
  spinner.Warning("Docker failed to start automatically");
  return Fail(shared::Wrap("Docker is not running", waited.error()));
}

}  // namespace

std::vector<std::string> DockerStartCommands(Platform platform) {
  if (platform == Platform::kMacOS) return {"open -a Docker"};
  return {"sudo systemctl start docker", "systemctl --user start docker-desktop"};
}

bool IsDockerRunning(const ToolEnvironment& env) { return Probe(env, DockerRequirement(env.platform)).Passed; }

Status StartDocker(const ToolEnvironment& env) {
  std::optional<shared::Error> last_failure;
  for (const LaunchCommand& launch : DockerLaunchCommands(env.platform)) {
    auto run = env.executor->Execute(env.ctx, launch.program, launch.args);
    // The first command that succeeds ends the search. Off macOS, if Docker Desktop's unit fails
    // to start, the system daemon is tried next.
    if (run.ok()) return shared::Ok();
    // Without this check, Ctrl+C during the first command would lead on to the second.
    if (shared::IsCancellation(run.status.error())) return Fail(run.status.error());
    last_failure = run.status.error();
  }
  // Reading last_failure is sound because the command list is never empty and each failed attempt
  // sets it; only the last attempt's error is kept.
  return Fail(shared::Wrap("failed to start Docker", *last_failure));
}

// Polls about once a second, for at most kDockerWaitRounds probes. The real wait can be longer
// than that many seconds, as each probe takes time of its own.
Status WaitForDocker(const ToolEnvironment& env) {
  for (int round = 0; round < kDockerWaitRounds; ++round) {
    if (IsDockerRunning(env)) return shared::Ok();
    // Checked after a failed probe, so a probe that passes still counts as success, while an
    // interrupted run ends here instead of sleeping on to the timeout.
    if (env.ctx.done()) return Fail(shared::EndOf(env.ctx));
    env.sleep(std::chrono::seconds(1));
  }
  return Fail("timeout waiting for Docker to start");
}

Status HandleStoppedDocker(const ToolEnvironment& env, bool non_interactive) {
  ui::Warning("Docker is not running.");
  // This flag is tested before env.interactive: a caller that asked for no questions gets an
  // automatic start, while a session that merely cannot prompt gets instructions and a failure.
  if (non_interactive) return startUnattended(env);

  if (!env.interactive) {
    showDockerStartInstructions(env.platform);
    return notRunning("Docker is not running");
  }
  auto confirmed = Ask("Would you like me to start Docker for you?", "failed to get Docker start confirmation");
  if (!confirmed) return Fail(confirmed.error());
  // Saying no still shows how to start Docker by hand, and then ends the command with status 1.
  if (!*confirmed) {
    showDockerStartInstructions(env.platform);
    return notRunning("Docker is not running");
  }
  if (auto started = StartDocker(env); !started) {
    if (shared::IsCancellation(started.error())) return started;
    ui::Error(fmt::format("Failed to start Docker: {}", shared::text::ForTerminal(started.error().message())));
    ui::Info("Please start Docker Desktop manually and try again.");
    // The reason is already on the screen, so the error is marked as reported, with status 1, and
    // keeps the cause inside.
    return Fail(shared::Reported(1, started.error()));
  }
  ui::Spinner spinner("Waiting for Docker to start...");
  if (auto waited = WaitForDocker(env); !waited) {
    if (shared::IsCancellation(waited.error())) {
      spinner.Stop();
      return waited;
    }
    spinner.Fail("Docker failed to start");
    ui::Info("Please start Docker Desktop manually and try again.");
    return Fail(shared::Reported(1, waited.error()));
  }
  spinner.Success("Docker started successfully");
  return shared::Ok();
}

}  // namespace nimbrel::prerequisites
