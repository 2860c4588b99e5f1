#pragma once
// kubectl and k3d: usable or not, and installers that refuse, pointing the
// user at the project's installation page instead.

#include "cluster/prerequisites/tool_environment.h"
#include "shared/error/error.h"

namespace nimbrel::cluster {

class KubectlInstaller {
 public:
  explicit KubectlInstaller(const ToolEnvironment& env) : env_(env) {}
  // `kubectl version --client` succeeds.
  [[nodiscard]] bool IsInstalled() const;
  shared::Status Install() const;

 private:
  const ToolEnvironment& env_;
};

class K3dInstaller {
 public:
  explicit K3dInstaller(const ToolEnvironment& env) : env_(env) {}
  // `k3d version` succeeds.
  [[nodiscard]] bool IsInstalled() const;
  shared::Status Install() const;

 private:
  const ToolEnvironment& env_;
};

}  // namespace nimbrel::cluster
