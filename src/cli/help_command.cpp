/*
 * Builds the help subcommand, whose two handlers both resolve the typed words to a command
 * starting from the tree's root. Running it shows the help of the command found, or the root's
 * usage on the error stream when nothing matches; completing it offers the children of the command
 * found.
 */
#include <ostream>

#include "cli/default_commands.h"
#include "cli/execute.h"
#include "cli/go_parse.h"
#include "cli/help.h"

namespace nimbrel::cli {

std::unique_ptr<Command> NewHelpCommand(const Command& root) {
  auto help = std::make_unique<Command>("help [command]");
  help->short_help = "Help about any command";
  help->long_help = "Help provides help for any command in the application.\nSimply type " + root.Name() +
                    " help [path to command] for full details.";
  help->is_help_command_ = true;
  help->run = [](Command& cmd, const std::vector<std::string>& args) -> shared::Status {
    Command& tree = cmd.Root();
    auto found = Find(tree, args);
    if (!found) {
      cmd.Err() << "Unknown help topic " << shared::text::GoBackquoteList(args) << "\n";
      cmd.Err() << UsageText(tree);
      // Returns the same value as the path that showed help, so an unknown topic does not fail the
      // command.
      return {};
    }
    found->command->Help();
    return {};
  };
  // Completes command names along the path typed so far.
  help->complete_args = [](Command& cmd, const std::vector<std::string>& args, const std::string& to_complete) {
    Completions out{{}, kCompNoFileComp};
    auto found = Find(cmd.Root(), args);
    if (!found) return out;
    for (const Command* sub : found->command->SortedCommands()) {
      // The rfind call is a prefix test: "st" keeps "status", and an empty word keeps each listed
      // child.
      if ((sub->IsAvailable() || sub->IsHelpCommand()) && sub->Name().rfind(to_complete, 0) == 0) {
        out.candidates.push_back(sub->Name() + "\t" + sub->short_help);
      }
    }
    return out;
  };
  return help;
}

}  // namespace nimbrel::cli
