#pragma once
// The tools every cluster command needs: Docker (running), kubectl, k3d.

#include <string>
#include <utility>
#include <vector>

#include "cluster/prerequisites/requirement.h"
#include "cluster/prerequisites/tool_environment.h"

namespace nimbrel::cluster {

class PrerequisiteChecker {
 public:
  explicit PrerequisiteChecker(const ToolEnvironment& env);

  [[nodiscard]] const std::vector<Requirement>& Requirements() const { return requirements_; }
  // Checks every requirement (also after a failure), all at once; true when
  // none failed, and the names of the failing ones in order.
  [[nodiscard]] std::pair<bool, std::vector<std::string>> CheckAll() const;

 private:
  const ToolEnvironment& env_;
  std::vector<Requirement> requirements_;
  std::vector<ToolProbe> probes_;  // what each requirement's IsInstalled runs
};

// Docker, kubectl, k3d, in that order. `env` must outlive the checker.
PrerequisiteChecker NewPrerequisiteChecker(const ToolEnvironment& env);

// The install-help lines, for the manual instructions.
std::string DockerInstallHelp(const ToolEnvironment& env, bool on_path);
std::string KubectlInstallHelp(const ToolEnvironment& env);
std::string K3dInstallHelp(const ToolEnvironment& env);

}  // namespace nimbrel::cluster
