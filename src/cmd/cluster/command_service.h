#pragma once
// The cluster service a command works with, built from the group's flags.

#include <memory>

#include "cluster/cluster_service.h"

namespace nimbrel::cmd {

// Runs programs through the container's executor when one is set, otherwise
// through a new real executor with the group's dry-run and verbose settings.
std::unique_ptr<cluster::ClusterService> GetCommandService();

}  // namespace nimbrel::cmd
