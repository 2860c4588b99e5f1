#pragma once
// The cluster subcommands: each builder returns the command with its flags
// bound into the flag container; each action is what the command does once
// its flags are parsed and its pre-run steps passed.

#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"
#include "shared/error/error.h"

namespace nimbrel::cmd {

using Args = std::vector<std::string>;

std::unique_ptr<cli::Command> NewCreateCmd();
std::unique_ptr<cli::Command> NewDeleteCmd();
std::unique_ptr<cli::Command> NewListCmd();
std::unique_ptr<cli::Command> NewStatusCmd();
std::unique_ptr<cli::Command> NewCleanupCmd();

void AddCreateFlags(cli::Command& cmd);
void AddListFlags(cli::Command& cmd);
void AddStatusFlags(cli::Command& cmd);
void AddDeleteFlags(cli::Command& cmd);
void AddCleanupFlags(cli::Command& cmd);

shared::Status RunCreate(const Args& args);
shared::Status RunDelete(const Args& args);
shared::Status RunList(const Args& args);
shared::Status RunStatus(const Args& args);
shared::Status RunCleanup(const Args& args);

}  // namespace nimbrel::cmd
