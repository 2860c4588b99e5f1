#pragma once
// Default git repositories of the platform's app-of-apps charts.

#include <string_view>

#include "config/deployment_mode.h"

namespace nimbrel::config {

inline constexpr std::string_view kOSSTenantChartsRepository =
    "https://github.com/nimbrel-platform/nimbrel-oss-tenant-charts.git";
inline constexpr std::string_view kSaaSSharedChartsRepository =
    "https://github.com/nimbrel-platform/nimbrel-saas-shared-charts.git";

// "saas-shared" has its own charts; every other mode uses the OSS-tenant ones.
std::string_view GetRepositoryURL(const DeploymentMode& mode);

}  // namespace nimbrel::config
