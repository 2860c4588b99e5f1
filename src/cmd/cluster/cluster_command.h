#pragma once
// `nimbrel cluster` (alias k) and its five subcommands.

#include <memory>

#include "cli/command.h"
#include "cmd/cluster/options.h"

namespace nimbrel::cmd {

std::unique_ptr<cli::Command> GetClusterCmd();
void AddClusterCommand(cli::Command& root);

// The subcommands; each reads the group's common flags once they are parsed.
std::unique_ptr<cli::Command> NewCreateCmd(std::shared_ptr<const CommonFlags> common);
std::unique_ptr<cli::Command> NewDeleteCmd(std::shared_ptr<const CommonFlags> common);
std::unique_ptr<cli::Command> NewListCmd(std::shared_ptr<const CommonFlags> common);
std::unique_ptr<cli::Command> NewStatusCmd(std::shared_ptr<const CommonFlags> common);
std::unique_ptr<cli::Command> NewCleanupCmd(std::shared_ptr<const CommonFlags> common);

}  // namespace nimbrel::cmd
