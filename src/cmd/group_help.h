#pragma once
// What a command group does when run without a subcommand.

#include <string>
#include <vector>

#include "cli/command.h"
#include "shared/error/error.h"

namespace nimbrel::cmd {

// Shows the logo, then the group's help.
shared::Status ShowLogoAndHelp(cli::Command& group, const std::vector<std::string>& args);

}  // namespace nimbrel::cmd
