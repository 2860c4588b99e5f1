#pragma once
// A command of the tree, as plain data: names, help texts, argument rule,
// flags, hooks and children. Execute() (execute.h) runs a tree.

#include <any>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/flag_set.h"
#include "shared/error/error.h"

namespace nimbrel::cli {

class Command;

// A hook receives the command being run and its positional arguments.
using Hook = std::function<shared::Status(Command& cmd, const std::vector<std::string>& args)>;
// Sees a command line whose flags could not be read, before the error goes
// up; returns the outcome to pass up (usually the error itself).
using FlagErrorHook = std::function<shared::Status(Command& cmd, const shared::Error& err)>;
// Checks the positional arguments before any hook runs (see args.h).
using ArgsRule = std::function<shared::Status(const Command& cmd, const std::vector<std::string>& args)>;

// Shell-completion directives (bits), as the completion scripts read them.
enum CompletionDirective : int {
  kCompDefault = 0,       // complete file names when nothing else is offered
  kCompError = 1,         // offer nothing
  kCompNoSpace = 2,       // no space after the completion
  kCompNoFileComp = 4,    // never fall back to file names
  kCompFilterFileExt = 8, // the candidates are file extensions
  kCompFilterDirs = 16,   // complete directories only
  kCompKeepOrder = 32,    // keep the candidates' order
};

struct Completions {
  // "value" or "value\tdescription"
  std::vector<std::string> candidates;
  int directive = kCompDefault;
};
// Completes a positional argument: `args` are those already given,
// `to_complete` the partial word.
using ArgsCompleter =
    std::function<Completions(Command& cmd, const std::vector<std::string>& args, const std::string& to_complete)>;

class Command {
 public:
  explicit Command(std::string use_line = {});
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;
  ~Command();

  // --- Settings ---------------------------------------------------------
  // "name [args]": the first word is the command's name.
  std::string use;
  std::vector<std::string> aliases;
  std::string short_help;  // one line for the parent's command list
  std::string long_help;   // shown by help; Short when empty
  std::string example;     // printed as is under "Examples:"
  // Root only: enables --version, which prints this and a newline.
  std::string version;
  // Left out of command lists, suggestions and completion; still runs.
  bool hidden = false;
  // Empty: any arguments, except that at the root a first word that names no
  // command is an "unknown command" error.
  ArgsRule args;
  // Only the nearest persistent_pre_run among the command and its ancestors
  // runs, then the command's pre_run, then run. A command without `run` is a
  // group: running it shows its help.
  Hook persistent_pre_run;
  Hook pre_run;
  Hook run;
  // The nearest one among the command and its ancestors sees a flag error.
  // Every flag the line sets correctly is set by then, wherever the fault
  // sits, so the hook can read them (-o json after an unknown flag counts).
  FlagErrorHook flag_error;
  // Candidates for positional arguments in shell completion; empty: none
  // (the shell then offers file names).
  ArgsCompleter complete_args;
  // The use line stays exactly `use` (no " [flags]").
  bool disable_flags_in_use_line = false;
  // Every argument after the command's name reaches the hooks untouched.
  bool disable_flag_parsing = false;

  // Flags for this command only, and flags it hands down to every descendant
  // (a descendant's flag of the same name shadows an inherited one).
  FlagSet& Flags() { return *flags_; }
  FlagSet& PersistentFlags() { return *persistent_flags_; }
  [[nodiscard]] const FlagSet& Flags() const { return *flags_; }
  [[nodiscard]] const FlagSet& PersistentFlags() const { return *persistent_flags_; }

  // Takes ownership; returns the child for further set-up.
  Command& AddCommand(std::unique_ptr<Command> child);

  // --- The tree ---------------------------------------------------------
  [[nodiscard]] std::string Name() const;
  [[nodiscard]] Command* Parent() const { return parent_; }
  [[nodiscard]] Command& Root();
  [[nodiscard]] const Command& Root() const;
  // "nimbrel cluster create"
  [[nodiscard]] std::string CommandPath() const;
  // Parent path + Use, plus " [flags]" when Use does not say it already.
  [[nodiscard]] std::string UseLine() const;
  // Children in the order added.
  [[nodiscard]] const std::vector<std::unique_ptr<Command>>& Commands() const { return children_; }
  // Children sorted by name, as lists show them.
  [[nodiscard]] std::vector<Command*> SortedCommands() const;
  [[nodiscard]] bool Runnable() const { return static_cast<bool>(run); }
  [[nodiscard]] bool HasAlias(std::string_view name) const;
  // Listed in help and completion: not hidden, not the help command, and
  // runnable or with listed children.
  [[nodiscard]] bool IsAvailable() const;
  [[nodiscard]] bool HasAvailableSubCommands() const;
  // Longest child name ever added (hidden ones, help and completion too).
  [[nodiscard]] size_t NamePadding() const;

  // --- Flags as the command sees them -------------------------------------
  // Own flag (local or persistent), else the nearest ancestor's persistent one.
  [[nodiscard]] Flag* FindFlag(std::string_view name) const;
  // Everything that parses for this command, in lookup order.
  [[nodiscard]] std::vector<Flag*> AllFlags() const;
  // Own local and persistent flags (help's "Flags:").
  [[nodiscard]] std::vector<Flag*> LocalFlags() const;
  // Ancestors' persistent flags not shadowed here (help's "Global Flags:").
  [[nodiscard]] std::vector<Flag*> InheritedFlags() const;

  // --- During a run (see Execute) ---------------------------------------
  // Where help and completion go; std::cout / std::cerr outside a run.
  [[nodiscard]] std::ostream& Out() const;
  [[nodiscard]] std::ostream& Err() const;
  // The value the caller handed to Execute (a context, a service set, ...).
  [[nodiscard]] const std::any& UserData() const;
  // Prints this command's help to Out().
  void Help();
  // The name under which the command was invoked (an alias or the name).
  [[nodiscard]] const std::string& CalledAs() const { return called_as_; }

  // Adds -h/--help (and --version where a version is set) unless taken;
  // Execute and help call it, so callers rarely need to.
  void AddDefaultFlags();
  // The generated `help` command: listed, but never suggested.
  [[nodiscard]] bool IsHelpCommand() const { return is_help_command_; }

 private:
  friend struct RunScope;
  friend class Executor;
  friend std::unique_ptr<Command> NewHelpCommand(const Command& root);
  struct RunState {
    std::ostream* out;
    std::ostream* err;
    std::any user_data;
  };

  std::unique_ptr<FlagSet> flags_;
  std::unique_ptr<FlagSet> persistent_flags_;
  std::vector<std::unique_ptr<Command>> children_;
  Command* parent_ = nullptr;
  size_t max_child_name_ = 0;
  bool is_help_command_ = false;
  std::string called_as_;
  RunState* run_state_ = nullptr;  // set on the root for the length of a run
};

}  // namespace nimbrel::cli
