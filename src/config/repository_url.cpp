/*
 * Picks the chart repository from the mode's value; an unrecognised value gets the OSS one, not an
 * error.
 */
#include "config/repository_url.h"

namespace nimbrel::config {

std::string_view GetRepositoryURL(const DeploymentMode& mode) {
  if (mode.value == kDeploymentModeSaaSShared) return kSaaSSharedChartsRepository;
  return kOSSTenantChartsRepository;
}

}  // namespace nimbrel::config
