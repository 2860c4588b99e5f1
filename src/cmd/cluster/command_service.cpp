/*
 * Builds the cluster service from the global flags: an executor set there takes precedence, and
 * otherwise a real one is made with the dry-run and verbose settings.
 */
#include "cmd/cluster/command_service.h"

#include "cmd/cluster/flags.h"
#include "shared/exec/real_command_executor.h"

namespace nimbrel::cmd {

std::unique_ptr<cluster::ClusterService> GetCommandService() {
  const FlagContainer& flags = GetGlobalFlags();
  auto executor = flags.Executor ? flags.Executor
                                 : shared::exec::NewRealCommandExecutor(flags.Global.DryRun, flags.Global.Verbose);
  return cluster::NewClusterService(std::move(executor));
}

}  // namespace nimbrel::cmd
