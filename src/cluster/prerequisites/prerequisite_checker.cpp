#include "cluster/prerequisites/prerequisite_checker.h"

#include <future>

#include <fmt/format.h>

#include "cluster/prerequisites/docker.h"
#include "cluster/prerequisites/install_links.h"
#include "cluster/prerequisites/tool_installers.h"

namespace nimbrel::cluster {

std::string DockerInstallHelp(const ToolEnvironment& env, bool on_path) {
  if (on_path) return "Docker is installed but not running. Please start Docker Desktop or the Docker daemon.";
  if (env.platform == Platform::kMacOS)
    return fmt::format("Docker: Install Docker Desktop from {}", kDockerDesktopPage);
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
  // The checks are independent program runs: side by side they cost as much
  // as the slowest one instead of the sum. The first runs on this thread (a
  // thread fewer to start), the others on their own. Results are read in
  // order, so the report is the same as one after another.
  std::vector<std::future<bool>> others;
  others.reserve(requirements_.size());
  for (std::size_t i = 1; i < requirements_.size(); ++i) {
    others.push_back(
        std::async(std::launch::async, [&requirement = requirements_[i]] { return requirement.IsInstalled(); }));
  }
  std::vector<std::string> failing;
  for (std::size_t i = 0; i < requirements_.size(); ++i) {
    const bool installed = i == 0 ? requirements_[0].IsInstalled() : others[i - 1].get();
    if (!installed) failing.push_back(requirements_[i].Name);
  }
  return {failing.empty(), std::move(failing)};
}

PrerequisiteChecker NewPrerequisiteChecker(const ToolEnvironment& env) { return PrerequisiteChecker(env); }

}  // namespace nimbrel::cluster
