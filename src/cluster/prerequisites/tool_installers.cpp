/*
 * Checks kubectl and k3d by running them and installs them through Homebrew, or returns an error
 * naming the page to install from.
 */
#include "cluster/prerequisites/tool_installers.h"

#include <fmt/format.h>

#include "cluster/prerequisites/install_links.h"

namespace nimbrel::cluster {

// Being on PATH is not enough: a kubectl that exits with an error counts as not installed.
bool KubectlInstaller::IsInstalled() const { return env_.Runs(KubectlProbe()); }

bool KubectlInstaller::CanInstall() const { return env_.HasHomebrew(); }

shared::Status KubectlInstaller::Install() const {
  // Tested again here because a non-interactive run calls Install without asking CanInstall first.
  if (CanInstall()) return env_.BrewInstall({"kubectl"});
  return shared::Fail(fmt::format("automatic kubectl installation on {} not supported. Please install from {}",
                                  env_.PlatformName(), KubectlInstallPage(env_.platform)));
}

bool K3dInstaller::IsInstalled() const { return env_.Runs(K3dProbe()); }

bool K3dInstaller::CanInstall() const { return env_.HasHomebrew(); }

shared::Status K3dInstaller::Install() const {
  if (CanInstall()) return env_.BrewInstall({"k3d"});
  return shared::Fail(fmt::format("automatic k3d installation on {} not supported. Please install from {}",
                                  env_.PlatformName(), kK3dInstallPage));
}

}  // namespace nimbrel::cluster
