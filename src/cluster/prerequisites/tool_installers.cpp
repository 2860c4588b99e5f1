#include "cluster/prerequisites/tool_installers.h"

#include <fmt/format.h>

#include "cluster/prerequisites/install_links.h"

namespace nimbrel::cluster {

bool KubectlInstaller::IsInstalled() const { return env_.Runs("kubectl", {"version", "--client"}); }

shared::Status KubectlInstaller::Install() const {
  return shared::Fail(fmt::format("automatic kubectl installation on {} not supported. Please install from {}",
                                  env_.PlatformName(), KubectlInstallPage(env_.platform)));
}

bool K3dInstaller::IsInstalled() const { return env_.Runs("k3d", {"version"}); }

shared::Status K3dInstaller::Install() const {
  return shared::Fail(fmt::format("automatic k3d installation on {} not supported. Please install from {}",
                                  env_.PlatformName(), kK3dInstallPage));
}

}  // namespace nimbrel::cluster
