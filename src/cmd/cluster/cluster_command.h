#pragma once
// `nimbrel cluster` (alias k): create, delete, list, status, cleanup.

#include <memory>

#include "cli/command.h"

namespace nimbrel::cmd {

std::unique_ptr<cli::Command> GetClusterCmd();
// Builds the group and attaches it to `root`.
void AddClusterCommand(cli::Command& root);

}  // namespace nimbrel::cmd
