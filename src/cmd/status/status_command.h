/*
 * Builds the `status` command, with flags and handler already bound.
 */
#pragma once

#include <memory>

#include "cli/command.h"

namespace nimbrel::cmd {

std::unique_ptr<cli::Command> GetStatusCmd();

}  // namespace nimbrel::cmd
