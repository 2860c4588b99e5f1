#pragma once
// The prerequisite dialogue run before cluster work: missing tools (offer to
// install, else manual instructions), then a stopped Docker (offer to start
// it and wait). Interactive refusals end the command with status 1 (an
// already reported outcome); where nobody can answer or nothing can install
// the tools, the question is skipped and the refusal taken at once. The
// non-interactive path never fails.

#include <string>
#include <vector>

#include "cluster/prerequisites/tool_environment.h"
#include "shared/error/error.h"

namespace nimbrel::cluster {

class Installer {
 public:
  explicit Installer(ToolEnvironment env) : env_(std::move(env)) {}

  shared::Status CheckAndInstall() { return CheckAndInstallNonInteractive(false); }
  shared::Status CheckAndInstallNonInteractive(bool non_interactive);

 private:
  shared::Status installSpecificTools(const std::vector<std::string>& tools);
  shared::Status installTool(const std::string& tool);
  void showManualInstructions() const;
  void showDockerStartInstructions() const;
  shared::Status handleMissingTools(const std::vector<std::string>& missing, bool non_interactive);
  shared::Status handleStoppedDocker(bool non_interactive);
  // Every tool has an installer that can run here.
  [[nodiscard]] bool canInstallAll(const std::vector<std::string>& tools) const;

  ToolEnvironment env_;
};

Installer NewInstaller(ToolEnvironment env);

// The check every cluster command runs first (interactive).
shared::Status CheckPrerequisites(const shared::Context& ctx);

}  // namespace nimbrel::cluster
