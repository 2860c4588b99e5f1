#include "cluster/prerequisites/prerequisite_checker.h"

#include <fmt/format.h>

#include "cluster/prerequisites/docker.h"
#include "cluster/prerequisites/install_links.h"
#include "cluster/prerequisites/tool_installers.h"

namespace nimbrel::cluster {

std::string DockerInstallHelp(const ToolEnvironment& env, bool on_path) {
  if (on_path) return "Docker is installed but not running. Please start Docker Desktop or the Docker daemon.";
  if (env.platform == Platform::kMacOS) return fmt::format("Docker: Install Docker Desktop from {}", kDockerDesktopPage);
  return fmt::format("Docker: Install Docker Engine or Docker Desktop from {}", kDockerEngineInstallPage);
}

std::string KubectlInstallHelp(const ToolEnvironment& env) {
  return fmt::format("kubectl: Download from {}", KubectlInstallPage(env.platform));
}

std::string K3dInstallHelp(const ToolEnvironment& env) {
  if (env.platform == Platform::kMacOS) {
    return fmt::format("k3d: Download from {} or use Homebrew 'brew install k3d'", kK3dReleasesPage);
  }
  return fmt::format("k3d: Download from {} or follow {}", kK3dReleasesPage, kK3dInstallPage);
}

PrerequisiteChecker::PrerequisiteChecker(const ToolEnvironment& env) {
  requirements_ = {
      {"Docker", "docker", [&env] { return IsDockerRunning(env); },
       [&env] { return DockerInstallHelp(env, env.OnPath("docker")); }},
      {"kubectl", "kubectl", [&env] { return KubectlInstaller(env).IsInstalled(); },
       [&env] { return KubectlInstallHelp(env); }},
      {"k3d", "k3d", [&env] { return K3dInstaller(env).IsInstalled(); }, [&env] { return K3dInstallHelp(env); }},
  };
}

std::pair<bool, std::vector<std::string>> PrerequisiteChecker::CheckAll() const {
  std::vector<std::string> failing;
  for (const Requirement& requirement : requirements_) {
    if (!requirement.IsInstalled()) failing.push_back(requirement.Name);
  }
  return {failing.empty(), std::move(failing)};
}

PrerequisiteChecker NewPrerequisiteChecker(const ToolEnvironment& env) { return PrerequisiteChecker(env); }

}  // namespace nimbrel::cluster
