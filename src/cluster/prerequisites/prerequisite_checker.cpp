/*
 * Pairs each required tool with the probe that tests it and the help text that tells how to get
 * it. The constructor fills requirements_ and probes_ in step, and CheckAll relies on that to
 * match each probe result to a name by index. The help functions also serve the installer's manual
 * instructions directly.
 */
#include "cluster/prerequisites/prerequisite_checker.h"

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

PrerequisiteChecker::PrerequisiteChecker(const ToolEnvironment& env) : env_(env) {
  // Each tool is usable when its probe passes.
  auto add = [&](std::string name, ToolProbe probe, std::function<std::string()> install_help) {
    // The lambda takes its own copy of probe, and the original is moved into probes_ only
    // afterwards; the reverse order would copy an emptied probe.
    requirements_.push_back({std::move(name), probe.program, [&env, probe] { return env.Runs(probe); },
                             std::move(install_help)});
    probes_.push_back(std::move(probe));
  };
  // PATH is searched when the help is asked for, not here, so the text fits the state at that
  // moment.
  add("Docker", DockerProbe(), [&env] { return DockerInstallHelp(env, env.OnPath("docker")); });
  add("kubectl", KubectlProbe(), [&env] { return KubectlInstallHelp(env); });
  add("k3d", K3dProbe(), [&env] { return K3dInstallHelp(env); });
}

std::pair<bool, std::vector<std::string>> PrerequisiteChecker::CheckAll() const {
  // The probes run side by side; the failures are listed in order, so the
  // report is the same as one check after another.
  const std::vector<bool> passed = env_.RunAll(probes_);
  std::vector<std::string> failing;
  for (std::size_t i = 0; i < requirements_.size(); ++i) {
    // Results {false, true, false} give {"Docker", "k3d"}.
    if (!passed[i]) failing.push_back(requirements_[i].Name);
  }
  // Braces evaluate left to right, so emptiness is read before the list is moved.
  return {failing.empty(), std::move(failing)};
}

PrerequisiteChecker NewPrerequisiteChecker(const ToolEnvironment& env) { return PrerequisiteChecker(env); }

}  // namespace nimbrel::cluster
