#pragma once
// The command-line grammar of pflag: --name value, --name=value, -x value,
// -xvalue, -x=value, grouped booleans -abc, "--" ends the flags, positionals
// may sit among flags, a lone "-" is a positional.

#include <string>
#include <vector>

#include "cli/flag.h"
#include "shared/error/error.h"

namespace nimbrel::cli {

// Returned (as a sentinel, test with shared::is) when -h or --help is given
// but no flag of that name exists: the caller shows help.
const shared::Error& HelpRequested();

// Parses `args` against `flags` (earlier entries win a name or shorthand),
// writing values into the flags. Returns the positional arguments, or the
// first fault once the whole line has been read (every flag set correctly
// before or after it keeps its value).
shared::Result<std::vector<std::string>> ParseFlags(const std::vector<Flag*>& flags,
                                                    const std::vector<std::string>& args);

// How a flag names itself in "invalid argument" errors: "-n, --nodes" or "--name".
std::string FlagDisplayName(const Flag& flag);

}  // namespace nimbrel::cli
