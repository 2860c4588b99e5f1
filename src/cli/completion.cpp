/*
 * Works out what a shell should offer for the last word of a command line and prints it in the
 * form the completion scripts read. Complete finds the command from the earlier words, splits off
 * a flag whose value is being typed, and parses the rest with the command's real flags. It then
 * offers flag values, flag names, or subcommands and positional candidates. The split has to come
 * before the parsing, since a flag still waiting for its value would make the parser fail.
 */
#include "cli/completion.h"

#include <algorithm>
#include <ostream>

#include "cli/args.h"
#include "cli/default_commands.h"
#include "cli/execute.h"
#include "cli/flag_parser.h"

namespace nimbrel::cli {
namespace {

std::vector<Flag*> sorted(std::vector<Flag*> flags) {
  std::stable_sort(flags.begin(), flags.end(), [](const Flag* a, const Flag* b) { return a->name() < b->name(); });
  return flags;
}

bool is_flag_arg(std::string_view arg) {
  // A bare "-" or "--" does not count as a flag, so the word after it is not taken for a flag's
  // value.
  return (arg.size() >= 3 && arg[1] == '-') || (arg.size() >= 2 && arg[0] == '-' && arg[1] != '-');
}

Flag* find_flag(const Command& cmd, std::string name) {
  // A single character is matched against shorthands only and never reaches the lookup by long
  // name.
  if (name.size() == 1) {
    const auto all = cmd.AllFlags();
    const auto it = std::find_if(all.begin(), all.end(), [&](const Flag* f) { return f->shorthand() == name; });
    if (it == all.end()) return nullptr;
    return *it;
  }
  return cmd.FindFlag(name);
}

// Whether the word under the cursor is a flag's value ("--type=k" or the
// word after "--type"); if so, the flag, with `args` and `to_complete`
// adjusted to what remains.
struct FlagValueCheck {
  Flag* flag = nullptr;
  std::string problem;
};
FlagValueCheck check_flag_value(const Command& cmd, std::vector<std::string>& args, std::string& to_complete) {
  if (cmd.disable_flag_parsing) return {};
  std::string name;
  bool with_equal = false;
  // Works on copies: `args` and `to_complete` change only when a flag that takes the value has
  // been found, so each early return leaves the caller's words as they were.
  std::vector<std::string> trimmed = args;
  std::string value = to_complete;
  if (!to_complete.empty() && to_complete[0] == '-') {
    const size_t eq = to_complete.find('=');
    if (eq == std::string::npos) return {};  // completing a flag name
    // For "--type=k" eq is 6, giving "type"; for "-vn=3" eq is 3, giving "n", the last shorthand
    // of the group.
    name = to_complete.rfind("--", 0) == 0 ? to_complete.substr(2, eq - 2) : to_complete.substr(eq - 1, 1);
    value = to_complete.substr(eq + 1);
    with_equal = true;
  } else if (!args.empty() && is_flag_arg(args.back()) && args.back().find('=') == std::string::npos) {
    const std::string& prev = args.back();
    name = prev.rfind("--", 0) == 0 ? prev.substr(2) : prev.substr(prev.size() - 1);
    // The flag is dropped from the words to parse, because its value is the unfinished word and is
    // not among them.
    trimmed.pop_back();
  }
  // Still empty when the word follows an ordinary argument, so no flag is involved.
  if (name.empty()) return {};
  Flag* flag = find_flag(cmd, name);
  if (flag == nullptr) {
    // Only noted here. Complete drops the message when a "--" came earlier, as the word is then no
    // flag at all.
    return {nullptr, "Subcommand '" + cmd.Name() + "' does not support flag '" + name + "'"};
  }
  // After "--verbose" the next word is positional, while "--verbose=" does ask for a value.
  if (!with_equal && !flag->takes_value()) return {};  // a boolean: not a value after all
  args = std::move(trimmed);
  to_complete = std::move(value);
  return {flag, {}};
}

// Joins with single spaces inside brackets, the way Go prints a slice: "[cluster create]".
std::string go_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i > 0 ? " " : "") + items[i];
  return out + "]";
}

void add_flag_names(const Flag& flag, const std::string& to_complete, std::vector<std::string>& out) {
  if (flag.hidden()) return;
  // A typed "-" is a prefix of both forms, so both are offered; "--" leaves only the long one.
  if (const std::string name = "--" + flag.name(); name.rfind(to_complete, 0) == 0) {
    out.push_back(name + "\t" + flag.usage());
  }
  // Without the empty check, a flag with no shorthand would be offered as a lone "-".
  if (const std::string name = "-" + flag.shorthand(); !flag.shorthand().empty() && name.rfind(to_complete, 0) == 0) {
    out.push_back(name + "\t" + flag.usage());
  }
}

}  // namespace

std::string DirectiveNames(int directive) {
  static constexpr std::pair<int, const char*> kNames[] = {
      {kCompError, "ShellCompDirectiveError"},
      {kCompNoSpace, "ShellCompDirectiveNoSpace"},
      {kCompNoFileComp, "ShellCompDirectiveNoFileComp"},
      {kCompFilterFileExt, "ShellCompDirectiveFilterFileExt"},
      {kCompFilterDirs, "ShellCompDirectiveFilterDirs"},
      {kCompKeepOrder, "ShellCompDirectiveKeepOrder"},
  };
  // The six bits add up to 63, so a larger or negative number cannot be a mix of them.
  if (directive < 0 || directive >= 64) return "ERROR: unexpected ShellCompDirective value: " + std::to_string(directive);
  std::string out;
  for (const auto& [bit, name] : kNames) {
    // Names come out in table order: 36 gives "ShellCompDirectiveNoFileComp,
    // ShellCompDirectiveKeepOrder".
    if ((directive & bit) != 0) out += (out.empty() ? "" : ", ") + std::string(name);
  }
  return out.empty() ? "ShellCompDirectiveDefault" : out;
}

Completions Complete(Command& root, const std::vector<std::string>& words, std::string& problem) {
  problem.clear();
  // Must come before the calls below, which need a last word to exist.
  if (words.empty()) return {};
  std::string to_complete = words.back();
  const std::vector<std::string> before(words.begin(), words.end() - 1);
  // The partial word takes no part in choosing the command; it is only matched against candidates
  // later.
  auto found = Find(root, before);
  if (!found) {
    problem = "unable to find a command for arguments: " + go_list(before);
    return {};
  }
  Command& cmd = *found->command;
  std::vector<std::string> args = std::move(found->args);
  // Has to run before the flags are collected, so that --help parses and is offered like the
  // others.
  cmd.AddDefaultFlags();

  FlagValueCheck value_check = check_flag_value(cmd, args, to_complete);
  Flag* value_flag = value_check.flag;
  // After "--" every word is positional: no flag completion.
  bool flag_completion = true;
  const auto all_flags = cmd.AllFlags();
  if (!cmd.disable_flag_parsing) {
    // Detects an earlier "--" by adding another: if one was there, the added one counts as a
    // positional argument. For "-- a" the probe yields two words and the plain parse one.
    std::vector<std::string> with_dash = args;
    with_dash.emplace_back("--");
    const auto probe = ParseFlags(all_flags, with_dash);
    const auto parsed = ParseFlags(all_flags, args);
    if (!parsed) {
      problem = "Error while parsing flags from args " + go_list(args) + ": " + parsed.error().message();
      return {};
    }
    if (probe && probe->size() > parsed->size()) flag_completion = false;
    // From here on `args` holds positional arguments only.
    args = *parsed;
  }
  if (!value_check.problem.empty() && flag_completion) {
    problem = value_check.problem;
    return {};
  }
  for (const char* name : {"help", "version"}) {
    const Flag* f = cmd.FindFlag(name);
    // The type is checked before std::get because a command may define its own "version" flag of
    // another type, and std::get throws on a mismatch.
    if (f != nullptr && f->changed() && f->type() == FlagType::kBool && *std::get<bool*>(f->target())) {
      return {{}, kCompNoFileComp};
    }
  }

  Completions out;
  // A flag without fixed choices skips this and both blocks below, leaving no candidates and the
  // default directive, so the shell offers file names.
  if (value_flag != nullptr && !value_flag->choices().empty()) {
    for (const auto& choice : value_flag->choices()) {
      if (choice.rfind(to_complete, 0) == 0) out.candidates.push_back(choice);
    }
    out.directive = kCompNoFileComp;
    return out;
  }
  if (value_flag == nullptr && !to_complete.empty() && to_complete[0] == '-' &&
      to_complete.find('=') == std::string::npos && flag_completion) {
    const auto offer = [&](const Flag* f) {
      // A list flag may be given again; others only once.
      if (!f->changed() || f->type() == FlagType::kStrings) add_flag_names(*f, to_complete, out.candidates);
    };
    // Inherited flags come first, each group sorted by name.
    for (const Flag* f : sorted(cmd.InheritedFlags())) offer(f);
    for (const Flag* f : sorted(cmd.LocalFlags())) offer(f);
    out.directive = kCompNoFileComp;
    return out;
  }

  if (value_flag == nullptr) {
    const auto local = cmd.Flags().All();
    const bool local_flag_given = std::any_of(local.begin(), local.end(), [](const Flag* f) { return f->changed(); });
    // Subcommands are offered only while neither a positional argument nor a local flag has been
    // given. Persistent flags do not count, as they may stand before a subcommand.
    if (args.empty() && !local_flag_given) {
      std::vector<std::string> alias_matches;
      for (const Command* sub : cmd.SortedCommands()) {
        // IsAvailable is false for the help command, so it is let in separately.
        if (!sub->IsAvailable() && !sub->IsHelpCommand()) continue;
        if (sub->Name().rfind(to_complete, 0) == 0) out.candidates.push_back(sub->Name() + "\t" + sub->short_help);
        for (const auto& alias : sub->aliases) {
          if (alias.rfind(to_complete, 0) == 0) alias_matches.push_back(alias + "\t" + sub->short_help);
        }
        // Set for each listed subcommand, matching or not, so a mistyped name does not bring up
        // file names.
        out.directive = kCompNoFileComp;
      }
      // An alias is offered only when no name fits, so that "k<TAB>" gives "k"
      // without crowding the usual list.
      if (out.candidates.empty()) out.candidates = std::move(alias_matches);
    }
    if (cmd.complete_args) {
      Completions more = cmd.complete_args(cmd, args, to_complete);
      out.candidates.insert(out.candidates.end(), more.candidates.begin(), more.candidates.end());
      // The completer's directive replaces the one set for subcommands, even when it is the
      // default.
      out.directive = more.directive;
    }
  }
  return out;
}

std::unique_ptr<Command> NewCompleteCommand() {
  auto complete = std::make_unique<Command>(std::string(kCompleteCommand) + " [command-line]");
  complete->aliases = {kCompleteNoDescCommand};
  complete->hidden = true;
  complete->disable_flags_in_use_line = true;
  // The words belong to another command's line, so flags among them must arrive unparsed.
  complete->disable_flag_parsing = true;
  // The partial word is always passed, even when empty, so one argument is the least.
  complete->args = MinimumNArgs(1);
  complete->short_help = "Request shell completion choices for the specified command-line";
  complete->long_help = std::string(kCompleteCommand) +
                        " is a special command that is used by the shell completion logic\n"
                        "to request completion choices for the specified command-line.";
  complete->run = [](Command& cmd, const std::vector<std::string>& args) -> shared::Status {
    std::string problem;
    const Completions result = Complete(cmd.Root(), args, problem);
    // A problem still ends in success with a directive line, which keeps the output readable for
    // the scripts.
    if (!problem.empty()) cmd.Err() << "[Error] " << problem << "\n";
    const bool descriptions = cmd.CalledAs() != kCompleteNoDescCommand;
    for (std::string candidate : result.candidates) {
      if (!descriptions) candidate = candidate.substr(0, candidate.find('\t'));
      // One line per candidate, whatever the description holds.
      candidate = candidate.substr(0, candidate.find('\n'));
      const auto not_space = [](unsigned char c) { return c != ' ' && (c < '\t' || c > '\r'); };
      const auto first = std::find_if(candidate.begin(), candidate.end(), not_space);
      // base() points just past the last kept character. For a blank candidate `first` is the end
      // and `last` the beginning, so an empty line is printed.
      const auto last = std::find_if(candidate.rbegin(), candidate.rend(), not_space).base();
      cmd.Out() << (first < last ? std::string(first, last) : std::string()) << "\n";
    }
    // Must stay the last line on this stream: the scripts take the directive from the end of the
    // output.
    cmd.Out() << ":" << result.directive << "\n";
    cmd.Err() << "Completion ended with directive: " << DirectiveNames(result.directive) << "\n";
    return {};
  };
  return complete;
}

}  // namespace nimbrel::cli
