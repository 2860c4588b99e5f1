#pragma once
// Runs a command tree against an argument list.

#include <any>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "shared/error/error.h"

namespace nimbrel::cli {

// Runs the command that `args` (without the program name) select.
//
// Before running, a root with children gets a `help` command and a
// `completion` command (bash, zsh, fish, powershell), and every command gets
// -h/--help; a root with a version gets --version.
//
// Order: find the command (at the root an unknown first word fails with
// `unknown command "x" for "root"` plus suggestions) → parse its flags →
// --help shows help → --version prints the version → a command without
// `run` shows help → the argument rule → the nearest persistent_pre_run →
// pre_run → run.
//
// Help, version and completion output go to `out`; nothing is ever printed
// for an error: it is returned for the caller to print ("Error: ...").
// `user_data` is reachable from every hook as cmd.UserData().
shared::Status Execute(Command& root, const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                       std::any user_data = {});
// Same, on std::cout and std::cerr.
shared::Status Execute(Command& root, const std::vector<std::string>& args);

// The command `args` select, and the arguments left for it. Flags are
// skipped while looking (a flag's value is skipped too unless the flag is a
// boolean). Fails only for an unknown command at the root.
struct Found {
  Command* command;
  std::vector<std::string> args;
};
shared::Result<Found> Find(Command& root, const std::vector<std::string>& args);

// Children of `cmd` whose names are within Levenshtein distance 2 of
// `typed` (ignoring case) or start with it; hidden ones left out.
std::vector<std::string> SuggestionsFor(const Command& cmd, std::string_view typed);

// Adds `help` and `completion` to a root with children, once.
void AddDefaultCommands(Command& root);

}  // namespace nimbrel::cli
