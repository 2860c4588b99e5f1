/*
 * Holds the web pages that tell users where to get each tool, as constants where one page serves
 * and as functions where the platform decides. The views refer to string literals, so they stay
 * valid for the whole run and can be copied freely.
 */
#pragma once
// Where users get the tools, per platform.

#include <string_view>

#include "prerequisites/tool_environment.h"

namespace nimbrel::prerequisites {

inline constexpr std::string_view kDockerDesktopPage = "https://www.docker.com/products/docker-desktop/";
inline constexpr std::string_view kDockerEngineInstallPage = "https://docs.docker.com/engine/install/";
inline constexpr std::string_view kK3dReleasesPage = "https://github.com/k3d-io/k3d/releases";
// The address names one release, so this page stays at that version until it is edited here.
inline constexpr std::string_view kK3dInstallPage = "https://k3d.io/v5.4.6/#installation";
inline constexpr std::string_view kHelmInstallGuide = "https://helm.sh/docs/intro/install/";
inline constexpr std::string_view kMkcertProjectPage = "https://github.com/FiloSottile/mkcert";
inline constexpr std::string_view kGitWindowsDownload = "https://git-scm.com/download/win";
inline constexpr std::string_view kJqPage = "https://jqlang.github.io/jq/download/";
inline constexpr std::string_view kTelepresencePage = "https://telepresence.io/docs/install/client";

// Every platform other than kMacOS gets the Linux page, so a value added to Platform would get it
// too without a compile error.
inline std::string_view KubectlInstallPage(Platform platform) {
  return platform == Platform::kMacOS ? "https://kubernetes.io/docs/tasks/tools/install-kubectl-macos/"
                                      : "https://kubernetes.io/docs/tasks/tools/install-kubectl-linux/";
}

// Docker Desktop on macOS; on Linux the engine page, which also leads to Desktop.
inline std::string_view DockerInstallPage(Platform platform) {
  return platform == Platform::kMacOS ? kDockerDesktopPage : kDockerEngineInstallPage;
}

// Both addresses lead to the same page and differ only in the section they open.
inline std::string_view SkaffoldPage(Platform platform) {
  return platform == Platform::kMacOS ? "https://skaffold.dev/docs/install/#homebrew"
                                      : "https://skaffold.dev/docs/install/#standalone-binary";
}

}  // namespace nimbrel::prerequisites
