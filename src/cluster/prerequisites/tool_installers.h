#pragma once
// kubectl and k3d: usable or not, and installers: Homebrew where it is on
// PATH, otherwise a refusal pointing the user at the project's installation
// page.

#include "cluster/prerequisites/tool_environment.h"
#include "shared/error/error.h"

namespace nimbrel::cluster {

inline ToolProbe KubectlProbe() { return {"kubectl", {"version", "--client"}}; }
inline ToolProbe K3dProbe() { return {"k3d", {"version"}}; }

class KubectlInstaller {
 public:
  explicit KubectlInstaller(const ToolEnvironment& env) : env_(env) {}
  // `kubectl version --client` succeeds.
  [[nodiscard]] bool IsInstalled() const;
  // Homebrew is there to install it.
  [[nodiscard]] bool CanInstall() const;
  shared::Status Install() const;

 private:
  const ToolEnvironment& env_;
};

class K3dInstaller {
 public:
  explicit K3dInstaller(const ToolEnvironment& env) : env_(env) {}
  // `k3d version` succeeds.
  [[nodiscard]] bool IsInstalled() const;
  // Homebrew is there to install it.
  [[nodiscard]] bool CanInstall() const;
  shared::Status Install() const;

 private:
  const ToolEnvironment& env_;
};

}  // namespace nimbrel::cluster
