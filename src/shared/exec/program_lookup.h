#pragma once
// Finding programs on PATH (the prerequisite checks) and running a program
// with the terminal attached (tools that talk to the user themselves).

#include <optional>
#include <string>
#include <vector>

#include "shared/context/context.h"

namespace nimbrel::shared::exec {

// The full path of `name` as the system would find it on PATH (a name with a
// slash is checked as it stands); nothing when absent or not executable.
std::optional<std::string> LookPath(const std::string& name);

// Runs a program in the foreground with our stdin/stdout/stderr, in its own
// process group that gets the terminal while it runs; ended with the context.
// Returns the exit status, or -1 when it could not start, a signal ended it
// or the terminal could not be taken back afterwards. `dir`: the program's
// working directory; empty = ours.
int RunAttached(const Context& ctx, const std::string& command, const std::vector<std::string>& args,
                const std::string& dir = {});

}  // namespace nimbrel::shared::exec
