#pragma once
// Help and usage texts in the layout of cobra-built tools: Usage, Aliases,
// Examples, Available Commands, Flags, Global Flags, Additional help topics
// and the closing "Use ... --help" line.

#include <string>
#include <vector>

#include "cli/command.h"

namespace nimbrel::cli {

// Long (or Short) with trailing white space trimmed, a blank line, then the
// usage text when the command runs or has children.
std::string HelpText(Command& cmd);

// The usage text alone; ends with a newline.
std::string UsageText(Command& cmd);

// The flag block: sorted by name, hidden flags left out, usages aligned
// three columns after the longest "  -x, --name type" part, non-zero
// defaults appended. Each line ends with a newline.
std::string FlagUsages(std::vector<Flag*> flags);

}  // namespace nimbrel::cli
