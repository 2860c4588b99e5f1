#pragma once
// The commands every tree gets: `help`, `completion` and the hidden
// `__complete` callback of the completion scripts.

#include <memory>

#include "cli/command.h"

namespace nimbrel::cli {

inline constexpr const char* kCompleteCommand = "__complete";
inline constexpr const char* kCompleteNoDescCommand = "__completeNoDesc";

std::unique_ptr<Command> NewHelpCommand(const Command& root);
std::unique_ptr<Command> NewCompletionCommand(const Command& root);
std::unique_ptr<Command> NewCompleteCommand();

}  // namespace nimbrel::cli
