/*
 * Builds the `completion` command with one child per shell, each printing that shell's script to
 * the run's output. The children share one builder and differ only in name, help text and the
 * script function handed to it. Building needs the root just for its name; the script itself is
 * generated when a child runs.
 */
#include <functional>
#include <ostream>

#include "cli/args.h"
#include "cli/completion.h"
#include "cli/default_commands.h"

namespace nimbrel::cli {
namespace {

using ScriptFn = std::string (*)(std::string_view, bool);

// Stops the shell from offering file names where no argument is accepted.
Completions no_files(Command&, const std::vector<std::string>&, const std::string&) { return {{}, kCompNoFileComp}; }

std::unique_ptr<Command> shell_command(const std::string& shell, const std::string& long_help, ScriptFn script) {
  auto cmd = std::make_unique<Command>(shell);
  cmd->short_help = "Generate the autocompletion script for " + shell;
  cmd->long_help = long_help;
  cmd->args = NoArgs();
  // Keeps the use line at the bare shell name, although --no-descriptions exists and is listed in
  // the flags.
  cmd->disable_flags_in_use_line = true;
  cmd->complete_args = no_files;
  cmd->Flags().Bool(nullptr, "no-descriptions", "", false, "disable completion descriptions");
  // The function pointer is captured by value, because the hook runs long after this builder has
  // returned.
  cmd->run = [script](Command& self, const std::vector<std::string>&) -> shared::Status {
    // Descriptions stay on unless the flag is given; a failed lookup counts as not given.
    const bool descriptions = !self.Flags().GetBool("no-descriptions").value_or(false);
    // The root is looked up at run time, so the command must be attached to the tree for the
    // script to carry the program's name and not the shell's.
    self.Out() << script(self.Root().Name(), descriptions);
    return {};
  };
  return cmd;
}

}  // namespace

std::unique_ptr<Command> NewCompletionCommand(const Command& root) {
  // Copied into the help texts now, so the root's `use` has to be set before this call.
  const std::string name = root.Name();
  // No run hook is set: called alone, it acts as a group and shows its help.
  auto completion = std::make_unique<Command>("completion");
  completion->short_help = "Generate the autocompletion script for the specified shell";
  completion->long_help = "Generate the autocompletion script for " + name +
                          " for the specified shell.\n"
                          "See each sub-command's help for details on how to use the generated script.\n";
  completion->args = NoArgs();
  completion->complete_args = no_files;

  completion->AddCommand(shell_command(
      "bash",
      "Generate the autocompletion script for the bash shell.\n\n"
      "The script works on its own and uses the 'bash-completion' package when it is installed.\n\n"
      "To load completions in your current shell session:\n\n"
      "\tsource <(" + name + " completion bash)\n\n"
      "To load completions for every new session, execute once:\n\n"
      "#### Linux:\n\n"
      "\t" + name + " completion bash > /etc/bash_completion.d/" + name + "\n\n"
      "#### macOS:\n\n"
      "\t" + name + " completion bash > $(brew --prefix)/etc/bash_completion.d/" + name + "\n\n"
      "You will need to start a new shell for this setup to take effect.\n",
      BashCompletionScript));
  // The file name starts with an underscore because compinit only picks up such files from fpath;
  // the script's #compdef line then ties it to the program.
  completion->AddCommand(shell_command(
      "zsh",
      "Generate the autocompletion script for the zsh shell.\n\n"
      "If shell completion is not already enabled in your environment you will need\n"
      "to enable it.  You can execute the following once:\n\n"
      "\techo \"autoload -U compinit; compinit\" >> ~/.zshrc\n\n"
      "To load completions in your current shell session:\n\n"
      "\tsource <(" + name + " completion zsh)\n\n"
      "To load completions for every new session, execute once:\n\n"
      "#### Linux:\n\n"
      "\t" + name + " completion zsh > \"${fpath[1]}/_" + name + "\"\n\n"
      "#### macOS:\n\n"
      "\t" + name + " completion zsh > $(brew --prefix)/share/zsh/site-functions/_" + name + "\n\n"
      "You will need to start a new shell for this setup to take effect.\n",
      ZshCompletionScript));
  // fish loads a file from this directory on demand when it is named after the command, so the
  // name must match the program's.
  completion->AddCommand(shell_command(
      "fish",
      "Generate the autocompletion script for the fish shell.\n\n"
      "To load completions in your current shell session:\n\n"
      "\t" + name + " completion fish | source\n\n"
      "To load completions for every new session, execute once:\n\n"
      "\t" + name + " completion fish > ~/.config/fish/completions/" + name + ".fish\n\n"
      "You will need to start a new shell for this setup to take effect.\n",
      FishCompletionScript));
  // Out-String joins the lines into one string, as Invoke-Expression would otherwise evaluate the
  // script line by line.
  completion->AddCommand(shell_command(
      "powershell",
      "Generate the autocompletion script for powershell.\n\n"
      "To load completions in your current shell session:\n\n"
      "\t" + name + " completion powershell | Out-String | Invoke-Expression\n\n"
      "To load completions for every new session, add the output of the above command\n"
      "to your powershell profile.\n",
      PowerShellCompletionScript));
  return completion;
}

}  // namespace nimbrel::cli
