/*
 * Sorts a word list into flag settings and positional arguments, writing the flags as it goes. Run
 * takes one word at a time and passes those that start with a dash to longArg or shortArg, which
 * share its index so they can also consume the following word as a value. Values go through set,
 * which adds the flag's names to an error. Flags set before or after a fault keep their values
 * even though an error is returned.
 */
#include "cli/flag_parser.h"

#include <optional>
#include <string_view>

#include "cli/go_parse.h"
#include "shared/text/go_format.h"

namespace nimbrel::cli {
namespace {

using shared::Error;
using shared::Fail;

class Parser {
 public:
  explicit Parser(const std::vector<Flag*>& flags) : flags_(flags) {}

  shared::Result<std::vector<std::string>> Run(const std::vector<std::string>& args) {
    std::vector<std::string> positionals;
    // The first fault is the one reported, but the rest of the line is still
    // read: a flag-error hook may need a flag given after the fault.
    std::optional<Error> first_fault;
    size_t i = 0;
    while (i < args.size()) {
      const std::string& s = args[i++];
      // An empty word and a lone - are positional.
      if (s.size() < 2 || s[0] != '-') {
        positionals.push_back(s);
        continue;
      }
      shared::Status status;
      if (s[1] == '-') {
        if (s.size() == 2) {  // "--": everything after it is positional
          // The index is already past the marker, so "a -- -b" gives a and -b.
          positionals.insert(positionals.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
          break;
        }
        status = longArg(s, args, i);
      } else {
        status = shortArg(s, args, i);
      }
      if (!status && !first_fault) first_fault = status.error();
    }
    if (first_fault) return Fail(*first_fault);
    return positionals;
  }

 private:
  Flag* byName(std::string_view name) const {
    for (Flag* f : flags_) {
      if (f->name() == name) return f;
    }
    return nullptr;
  }
  Flag* byShorthand(char c) const {
    for (Flag* f : flags_) {
      // The size test keeps a flag without a shorthand from being indexed.
      if (f->shorthand().size() == 1 && f->shorthand()[0] == c) return f;
    }
    return nullptr;
  }

  static shared::Status set(Flag& flag, std::string_view value) {
    auto status = flag.Set(value);
    if (status) return status;
    return Fail("invalid argument " + shared::text::go_quote(value) + " for " + shared::text::go_quote(FlagDisplayName(flag)) +
                " flag: " + status.error().message());
  }

  shared::Status longArg(const std::string& s, const std::vector<std::string>& args, size_t& i) {
    std::string_view name = std::string_view(s).substr(2);
    if (name.empty() || name[0] == '-' || name[0] == '=') return Fail("bad flag syntax: " + s);
    const size_t eq = name.find('=');
    // Kept apart from the value, so "--name=" sets an empty value while "--name" goes on to look
    // for one.
    const bool has_value = eq != std::string_view::npos;
    std::string_view value = has_value ? name.substr(eq + 1) : std::string_view{};
    name = name.substr(0, eq);
    Flag* flag = byName(name);
    if (flag == nullptr) {
      if (name == "help") return Fail(HelpRequested());
      return Fail("unknown flag: --" + std::string(name));
    }
    if (has_value) return set(*flag, value);
    // A boolean leaves the next word alone: "--f false" sets true and keeps false as a positional,
    // while "--f=false" turns the flag off.
    if (!flag->takes_value()) return set(*flag, "true");
    // The next word is taken whatever it looks like, even one starting with a dash.
    if (i < args.size()) return set(*flag, args[i++]);
    return Fail("flag needs an argument: " + s);
  }

  shared::Status shortArg(const std::string& s, const std::vector<std::string>& args, size_t& i) {
    std::string_view shorthands = std::string_view(s).substr(1);
    // Each pass consumes one shorthand of a group like -abc.
    while (!shorthands.empty()) {
      const char c = shorthands[0];
      const std::string_view rest = shorthands.substr(1);
      Flag* flag = byShorthand(c);
      if (flag == nullptr) {
        if (c == 'h') return Fail(HelpRequested());
        return Fail("unknown shorthand flag: " + shared::text::GoQuoteRune(static_cast<unsigned char>(c)) + " in -" +
                    std::string(shorthands));
      }
      if (shorthands.size() > 2 && shorthands[1] == '=') {  // -x=value
        return set(*flag, shorthands.substr(2));
      }
      // A boolean lets the group go on: in -vn5, with v boolean and n an int, v becomes true and
      // the remaining 5 is the value of n.
      if (!flag->takes_value()) {
        if (auto st = set(*flag, "true"); !st) return st;
        shorthands = rest;
        continue;
      }
      if (!rest.empty()) return set(*flag, rest);  // -xvalue
      if (i < args.size()) return set(*flag, args[i++]);
      return Fail("flag needs an argument: " + shared::text::GoQuoteRune(static_cast<unsigned char>(c)) + " in -" +
                  std::string(shorthands));
    }
    return {};
  }

  // Refers to the caller's list, which must outlive the parser.
  const std::vector<Flag*>& flags_;
};

}  // namespace

const shared::Error& HelpRequested() {
  // One shared instance, so the parser and Executor::Run refer to the same error.
  static const Error kSentinel("pflag: help requested");
  return kSentinel;
}

shared::Result<std::vector<std::string>> ParseFlags(const std::vector<Flag*>& flags,
                                                    const std::vector<std::string>& args) {
  return Parser(flags).Run(args);
}

std::string FlagDisplayName(const Flag& flag) {
  if (!flag.shorthand().empty()) return "-" + flag.shorthand() + ", --" + flag.name();
  return "--" + flag.name();
}

}  // namespace nimbrel::cli
