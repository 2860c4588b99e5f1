#pragma once
// A Docker that is installed but not running: starting it, waiting for it,
// and the dialogue that offers it.

#include <string>
#include <vector>

#include "prerequisites/tool_environment.h"
#include "shared/error/error.h"

namespace nimbrel::prerequisites {

// docker is on PATH and `docker ps` succeeds.
bool IsDockerRunning(const ToolEnvironment& env);

// Linux: `systemctl --user start docker-desktop`, then `systemctl start
// docker`; macOS: `open -a Docker`. Returns once the launch command does;
// an interrupted launch is passed up as it is, the next one not tried.
shared::Status StartDocker(const ToolEnvironment& env);

// What the user runs to start Docker, most likely first: Linux the
// daemon ("sudo systemctl start docker"), then Docker Desktop; macOS
// "open -a Docker".
std::vector<std::string> DockerStartCommands(Platform platform);

// Up to 30 one-second rounds of IsDockerRunning.
shared::Status WaitForDocker(const ToolEnvironment& env);
inline constexpr int kDockerWaitRounds = 30;

// Interactive: offer to start Docker and wait for it; a refusal or a failed
// start shows how to start it and ends the command with status 1 (an
// already reported outcome). Non-interactive: try to start it, and fail
// when it could not be started or did not come up. Ctrl+C at any point is
// passed up at once, unprinted.
shared::Status HandleStoppedDocker(const ToolEnvironment& env, bool non_interactive);

}  // namespace nimbrel::prerequisites
