/*
 * Lists the places and names under which a killed run can leave files, and has the shared cleanup
 * remove them.
 */
#include "cmd/leftovers.h"

#include <string>

#include "chart/providers/git/repository.h"
#include "chart/providers/helm/helm_manager.h"
#include "cluster/providers/k3d/k3d_manager.h"
#include "config/chart_configuration.h"
#include "shared/files/leftovers.h"
#include "shared/system/paths.h"

namespace nimbrel::cmd {

void RemoveLeftoversOfEndedRuns() {
  shared::files::LeftoverPlaces places;
  places.scratch_dir = shared::system::TempDir();
  // A new kind of scratch file needs its prefix added here, or copies left by killed runs stay in
  // the temporary directory.
  places.scratch_prefixes = {std::string(cluster::kK3dConfigFilePrefix), std::string(chart::kArgoCDValuesFilePrefix),
                             std::string(chart::kCloneDirectoryPrefix)};
  // Both named relative to the working directory, as the installation names them.
  places.lock_file = std::string(config::kValuesLockFile);
  places.locked_files = {std::string(config::kTempHelmValuesFile)};
  shared::files::RemoveLeftovers(places);
}

}  // namespace nimbrel::cmd
