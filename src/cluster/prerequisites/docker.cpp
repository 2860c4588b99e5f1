/*
 * Asks the docker command whether the daemon answers, launches it through the platform's own
 * commands and polls until it is up. StartDocker reports only that a launch command succeeded, so
 * callers follow it with WaitForDocker before counting on the daemon. DockerInstaller deals with
 * the separate question of whether the docker program is there at all.
 */
#include "cluster/prerequisites/docker.h"

#include <chrono>

#include <fmt/format.h>

#include "cluster/prerequisites/install_links.h"
#include "shared/error/outcome.h"

namespace nimbrel::cluster {
namespace {

struct LaunchCommand {
  const char* program;
  std::vector<std::string> args;
};

std::vector<LaunchCommand> DockerLaunchCommands(Platform platform) {
  if (platform == Platform::kMacOS) return {{"open", {"-a", "Docker"}}};
  return {{"systemctl", {"--user", "start", "docker-desktop"}}, {"systemctl", {"start", "docker"}}};
}

}  // namespace

bool IsDockerRunning(const ToolEnvironment& env) { return env.Runs(DockerProbe()); }

shared::Status StartDocker(const ToolEnvironment& env) {
  std::optional<shared::Error> last_failure;
  // The first success ends the loop. When both Linux commands fail, the error of the second
  // replaces that of the first.
  for (const LaunchCommand& launch : DockerLaunchCommands(env.platform)) {
    auto run = env.executor->Execute(env.ctx, launch.program, launch.args);
    if (run.ok()) return shared::Ok();
    last_failure = run.status.error();
  }
  // The launch list has at least one entry on either platform, so last_failure is set here.
  return shared::Fail(shared::Wrap("failed to start Docker", *last_failure));
}

shared::Status WaitForDocker(const ToolEnvironment& env) {
  for (int round = 0; round < kDockerWaitRounds; ++round) {
    if (IsDockerRunning(env)) return shared::Ok();
    // Tested after the probe because an interruption also makes the probe fail; without it the
    // wait would run on and end as a timeout.
    if (env.ctx.done()) return shared::Fail(shared::Interrupted());
    env.sleep(std::chrono::seconds(1));
  }
  return shared::Fail("timeout waiting for Docker to start");
}

bool DockerInstaller::IsInstalled() const { return env_.OnPath("docker"); }

bool DockerInstaller::CanInstall() const { return env_.platform == Platform::kMacOS && env_.HasHomebrew(); }

shared::Status DockerInstaller::Install() const {
  if (CanInstall()) return env_.BrewInstall({"--cask", "docker"});
  const std::string_view product = env_.platform == Platform::kMacOS ? "Docker Desktop" : "Docker";
  return shared::Fail(fmt::format("automatic Docker installation on {} not supported. Please install {} from {}",
                                  env_.PlatformName(), product, DockerInstallPage(env_.platform)));
}

}  // namespace nimbrel::cluster
