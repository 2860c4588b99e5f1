#pragma once
// Docker: is the daemon up, starting it, waiting for it, and its installer.

#include "cluster/prerequisites/tool_environment.h"
#include "shared/error/error.h"

namespace nimbrel::cluster {

// `docker ps`: it answers only while the daemon runs.
inline ToolProbe DockerProbe() { return {"docker", {"ps"}}; }
// docker is on PATH and `docker ps` succeeds.
bool IsDockerRunning(const ToolEnvironment& env);

// Linux: `systemctl --user start docker-desktop`, then `systemctl start
// docker`; macOS: `open -a Docker`. Returns once the launch command does.
shared::Status StartDocker(const ToolEnvironment& env);

// Up to 30 one-second rounds of IsDockerRunning.
shared::Status WaitForDocker(const ToolEnvironment& env);
inline constexpr int kDockerWaitRounds = 30;

class DockerInstaller {
 public:
  explicit DockerInstaller(const ToolEnvironment& env) : env_(env) {}
  // On PATH, running or not.
  [[nodiscard]] bool IsInstalled() const;
  // Docker Desktop comes from Homebrew on macOS; on Linux the engine is the
  // distribution's, so nothing here installs it.
  [[nodiscard]] bool CanInstall() const;
  shared::Status Install() const;

 private:
  const ToolEnvironment& env_;
};

}  // namespace nimbrel::cluster
