/*
 * Turns a word list into one command run and returns the outcome as a status. Execute first puts
 * the streams and user data on the root through RunScope, then adds the default commands, because
 * Find can only select what is already in the tree. Find walks down child by child, removing each
 * command word it matches, and hands the command and leftover words to Executor::Run, which parses
 * flags and calls the hooks. A failed argument rule or hook ends the run with its status.
 */
#include "cli/execute.h"

#include <algorithm>
#include <cctype>
#include <iostream>

#include "cli/default_commands.h"
#include "cli/flag_parser.h"
#include "shared/text/go_format.h"

namespace nimbrel::cli {
namespace {

// A flag in `flags` that takes no separate value (a boolean).
bool is_boolean(const std::vector<Flag*>& flags, std::string_view name, bool shorthand) {
  for (const Flag* f : flags) {
    if ((shorthand ? f->shorthand() : f->name()) == name) return !f->takes_value();
  }
  return false;
}

// Whether `s` is a flag whose value is the next argument. Unknown flags
// count as taking a value, so their would-be value is never taken for a
// command name.
bool takes_next_arg(const std::vector<Flag*>& flags, const std::string& s) {
  if (s.find('=') != std::string::npos) return false;
  if (s.rfind("--", 0) == 0) return !is_boolean(flags, std::string_view(s).substr(2), false);
  // Only a two-character form such as -o can claim the next word; for a longer one such as -ofile,
  // the word after it stays a candidate command name.
  if (s.size() == 2 && s[0] == '-') return !is_boolean(flags, std::string_view(s).substr(1), true);
  return false;
}

// The words of `args` that are not flags or flag values.
std::vector<std::string> strip_flags(const std::vector<std::string>& args, const Command& cmd) {
  const std::vector<Flag*> flags = cmd.AllFlags();
  std::vector<std::string> commands;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& s = args[i];
    if (s == "--") break;
    if (s.rfind("-", 0) == 0 && takes_next_arg(flags, s)) {
      // With "--out x" left, size minus i is 2, so no command word can follow; with "--out x get"
      // it is 3, so x is skipped and get is collected.
      if (args.size() - i <= 2) break;  // the value, if any, is the last word
      ++i;
      continue;
    }
    if (!s.empty() && s[0] != '-') commands.push_back(s);
  }
  return commands;
}

// `args` without the first word `x` that is neither a flag nor a flag value.
std::vector<std::string> args_minus_first(const std::vector<std::string>& args, const Command& cmd,
                                          const std::string& x) {
  const std::vector<Flag*> flags = cmd.AllFlags();
  for (size_t pos = 0; pos < args.size(); ++pos) {
    const std::string& s = args[pos];
    if (s == "--") break;
    // The skipping has to match strip_flags, or a flag value could be removed in place of the
    // command word. If --name takes a value, "--name get get" minus get leaves "--name get".
    if (s.rfind("-", 0) == 0 && takes_next_arg(flags, s)) {
      ++pos;
      continue;
    }
    if (s.rfind("-", 0) != 0 && s == x) {
      std::vector<std::string> out(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(pos));
      out.insert(out.end(), args.begin() + static_cast<std::ptrdiff_t>(pos) + 1, args.end());
      return out;
    }
  }
  return args;
}

Command* find_next(const Command& cmd, const std::string& next) {
  for (const auto& child : cmd.Commands()) {
    if (child->Name() == next || child->HasAlias(next)) return child.get();
  }
  return nullptr;
}

std::string lower(std::string_view s) {
  std::string out(s);
  // tolower is undefined for negative values, so each char goes through unsigned char first.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Edit distance kept in one row: after pass i, row[j] is the cost of turning the first i
// characters of a into the first j of b. It starts as 0, 1, 2 and so on, since an empty prefix
// needs j insertions.
size_t levenshtein(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

// Puts the run's streams and data on the root for as long as the run lasts.
struct RunScope {
  RunScope(Command& root, std::ostream& out, std::ostream& err, std::any data)
      : root_(root), saved_(root.run_state_), state_{&out, &err, std::move(data)} {
    root_.run_state_ = &state_;
  }
  // Restoring the former pointer instead of null lets a run started inside a hook hand the root
  // back to the outer run.
  ~RunScope() { root_.run_state_ = saved_; }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;

 private:
  Command& root_;
  Command::RunState* saved_;
  Command::RunState state_;
};

class Executor {
 public:
  // Parse flags, then help, version, group help, argument rule and hooks.
  static shared::Status Run(Command& cmd, const std::vector<std::string>& raw_args) {
    cmd.AddDefaultFlags();
    std::vector<std::string> args = raw_args;
    if (!cmd.disable_flag_parsing) {
      auto parsed = ParseFlags(cmd.AllFlags(), raw_args);
      if (!parsed) {
        // The parser raises this for --help or -h when no such flag is in its list; it counts as
        // success, so it is caught before the flag_error handlers.
        if (shared::is(parsed.error(), HelpRequested())) {
          cmd.Help();
          return {};
        }
        // The nearest handler up the tree decides, and its status becomes the result, so one that
        // returns success ends the run without an error.
        for (Command* c = &cmd; c != nullptr; c = c->Parent()) {
          if (c->flag_error) return c->flag_error(cmd, parsed.error());
        }
        return shared::Fail(parsed.error());
      }
      args = std::move(*parsed);
      if (flagIsTrue(cmd, "help")) {
        cmd.Help();
        return {};
      }
      if (!cmd.version.empty() && flagIsTrue(cmd, "version")) {
        cmd.Out() << cmd.version << "\n";
        return {};
      }
    }
    // Comes after parsing, so a bad flag on a plain group command is reported rather than answered
    // with help.
    if (!cmd.Runnable()) {
      cmd.Help();
      return {};
    }
    if (cmd.args) {
      if (auto status = cmd.args(cmd, args); !status) return status;
    }
    // Stops at the first hook found going up: one on the command's parent hides one on the root.
    // The hook gets the selected cmd, not its owner.
    for (Command* c = &cmd; c != nullptr; c = c->Parent()) {
      if (c->persistent_pre_run) {
        if (auto status = c->persistent_pre_run(cmd, args); !status) return status;
        break;
      }
    }
    if (cmd.pre_run) {
      if (auto status = cmd.pre_run(cmd, args); !status) return status;
    }
    return cmd.run(cmd, args);
  }

  static void SetCalledAs(Command& cmd, std::string name) { cmd.called_as_ = std::move(name); }

 private:
  static bool flagIsTrue(const Command& cmd, std::string_view name) {
    const Flag* flag = cmd.FindFlag(name);
    // The type test guards std::get, which throws on another alternative; a text flag named help
    // or version just reads as not set.
    return flag != nullptr && flag->type() == FlagType::kBool && *std::get<bool*>(flag->target());
  }
};

shared::Result<Found> Find(Command& root, const std::vector<std::string>& args) {
  Command* cmd = &root;
  std::vector<std::string> rest = args;
  for (;;) {
    // Computed afresh at each level, since the flags of the current command decide which words are
    // flag values. An unmatched word stays in rest as an argument.
    const std::vector<std::string> words = strip_flags(rest, *cmd);
    if (words.empty()) break;
    Command* next = find_next(*cmd, words[0]);
    if (next == nullptr) break;
    rest = args_minus_first(rest, *cmd, words[0]);
    Executor::SetCalledAs(*next, words[0]);
    cmd = next;
  }
  // Without an argument rule, a root with children takes no stray word.
  if (!cmd->args && !cmd->Commands().empty() && cmd->Parent() == nullptr) {
    const std::vector<std::string> words = strip_flags(rest, *cmd);
    if (!words.empty()) {
      std::string message = "unknown command " + shared::text::go_quote(words[0]) + " for " +
                            shared::text::go_quote(cmd->CommandPath());
      if (const auto suggestions = SuggestionsFor(*cmd, words[0]); !suggestions.empty()) {
        message += "\n\nDid you mean this?\n";
        for (const auto& s : suggestions) message += "\t" + s + "\n";
      }
      return shared::Fail(std::move(message));
    }
  }
  return Found{cmd, std::move(rest)};
}

std::vector<std::string> SuggestionsFor(const Command& cmd, std::string_view typed) {
  std::vector<std::string> out;
  const std::string typed_lower = lower(typed);
  for (const auto& child : cmd.Commands()) {
    if (!child->IsAvailable()) continue;
    const std::string name_lower = lower(child->Name());
    // hlep is 2 edits from help and passes by distance; comp is 6 from completion and passes by
    // prefix.
    if (levenshtein(typed_lower, name_lower) <= 2 || name_lower.rfind(typed_lower, 0) == 0) {
      out.push_back(child->Name());
    }
  }
  return out;
}

void AddDefaultCommands(Command& root) {
  // A childless root stays so: without an argument rule, adding help would make Find reject its
  // first plain argument as an unknown command.
  if (root.Commands().empty()) return;
  // A caller's own command wins over the default one, even when only an alias matches.
  const auto has = [&](std::string_view name) {
    return std::any_of(root.Commands().begin(), root.Commands().end(),
                       [&](const auto& c) { return c->Name() == name || c->HasAlias(name); });
  };
  if (!has("help")) root.AddCommand(NewHelpCommand(root));
  if (!has("completion")) root.AddCommand(NewCompletionCommand(root));
}

shared::Status Execute(Command& root, const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                       std::any user_data) {
  RunScope scope(root, out, err, std::move(user_data));
  AddDefaultCommands(root);
  // The completion callback exists only when the shell asks for it, so it
  // never shows up anywhere else.
  if (!args.empty() && (args[0] == kCompleteCommand || args[0] == kCompleteNoDescCommand) &&
      find_next(root, kCompleteCommand) == nullptr) {
    // The command stays on the tree afterwards, so the find_next test keeps a later run on the
    // same root from adding it twice.
    root.AddCommand(NewCompleteCommand());
  }
  auto found = Find(root, args);
  if (!found) return shared::Fail(found.error());
  return Executor::Run(*found->command, found->args);
}

shared::Status Execute(Command& root, const std::vector<std::string>& args) {
  return Execute(root, args, std::cout, std::cerr);
}

}  // namespace nimbrel::cli
