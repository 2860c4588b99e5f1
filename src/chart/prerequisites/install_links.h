#pragma once
// Where users get the chart tools.

#include <string_view>

namespace nimbrel::chart::prerequisites {

inline constexpr std::string_view kHelmInstallGuide = "https://helm.sh/docs/intro/install/";
inline constexpr std::string_view kMkcertProjectPage = "https://github.com/FiloSottile/mkcert";
inline constexpr std::string_view kGitWindowsDownload = "https://git-scm.com/download/win";

}  // namespace nimbrel::chart::prerequisites
