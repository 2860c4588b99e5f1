#pragma once
// Rules for the positional arguments of a command, with the error texts
// users know from kubectl and helm.

#include "cli/command.h"

namespace nimbrel::cli {

// Anything goes.
ArgsRule ArbitraryArgs();
// None: `unknown command "x" for "nimbrel completion"`.
ArgsRule NoArgs();
// "accepts at most %d arg(s), received %d"
ArgsRule MaximumNArgs(int n);
// "requires at least %d arg(s), only received %d"
ArgsRule MinimumNArgs(int n);
// "accepts %d arg(s), received %d"
ArgsRule ExactArgs(int n);
// "accepts between %d and %d arg(s), received %d"
ArgsRule RangeArgs(int min, int max);

}  // namespace nimbrel::cli
