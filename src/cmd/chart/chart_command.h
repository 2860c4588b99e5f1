#pragma once
// `nimbrel chart` (alias c) and its `install` subcommand.

#include <memory>

#include "cli/command.h"

namespace nimbrel::cmd {

std::unique_ptr<cli::Command> GetChartCmd();

}  // namespace nimbrel::cmd
