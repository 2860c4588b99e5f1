/*
 * Makes the rules that check how many positional arguments a command was given. Each factory
 * returns a closure that answers with an empty Status when the arguments fit, and otherwise with a
 * failure to show the user. Limits are captured by value, so a rule stays usable after its factory
 * has returned.
 */
#include "cli/args.h"

#include <fmt/format.h>

#include "shared/text/go_format.h"

namespace nimbrel::cli {

ArgsRule ArbitraryArgs() {
  return [](const Command&, const std::vector<std::string>&) -> shared::Status { return {}; };
}

ArgsRule NoArgs() {
  return [](const Command& cmd, const std::vector<std::string>& args) -> shared::Status {
    if (args.empty()) return {};
    // Only the first argument is named, however many were given.
    return shared::Fail("unknown command " + shared::text::go_quote(args[0]) + " for " + shared::text::go_quote(cmd.CommandPath()));
  };
}

ArgsRule MaximumNArgs(int n) {
  return [n](const Command&, const std::vector<std::string>& args) -> shared::Status {
    // Needs n >= 0: the cast would turn -1 into the largest size_t and let every count pass.
    if (args.size() <= static_cast<size_t>(n)) return {};
    return shared::Fail(fmt::format("accepts at most {} arg(s), received {}", n, args.size()));
  };
}

ArgsRule MinimumNArgs(int n) {
  return [n](const Command&, const std::vector<std::string>& args) -> shared::Status {
    if (args.size() >= static_cast<size_t>(n)) return {};
    return shared::Fail(fmt::format("requires at least {} arg(s), only received {}", n, args.size()));
  };
}

ArgsRule ExactArgs(int n) {
  return [n](const Command&, const std::vector<std::string>& args) -> shared::Status {
    if (args.size() == static_cast<size_t>(n)) return {};
    return shared::Fail(fmt::format("accepts {} arg(s), received {}", n, args.size()));
  };
}

ArgsRule RangeArgs(int min, int max) {
  return [min, max](const Command&, const std::vector<std::string>& args) -> shared::Status {
    // Both ends count as valid: RangeArgs(1, 3) accepts 1, 2 and 3, and refuses 0 and 4.
    if (args.size() >= static_cast<size_t>(min) && args.size() <= static_cast<size_t>(max)) return {};
    return shared::Fail(fmt::format("accepts between {} and {} arg(s), received {}", min, max, args.size()));
  };
}

}  // namespace nimbrel::cli
