#pragma once
// Shell completion. The scripts are thin: each asks the program itself,
// through the hidden `__complete` command (`__completeNoDesc` without
// descriptions), for the candidates of the word under the cursor.
//
// `<program> __complete <words...> <partial word>` prints one
// "value\tdescription" line per candidate, then ":<directive>" (bits of
// CompletionDirective), and on stderr "Completion ended with directive: ...".

#include <string>
#include <string_view>

#include "cli/command.h"

namespace nimbrel::cli {

std::string BashCompletionScript(std::string_view program, bool descriptions);
std::string ZshCompletionScript(std::string_view program, bool descriptions);
std::string FishCompletionScript(std::string_view program, bool descriptions);
std::string PowerShellCompletionScript(std::string_view program, bool descriptions);

// "ShellCompDirectiveNoSpace, ShellCompDirectiveNoFileComp" for 6.
std::string DirectiveNames(int directive);

// The candidates for the last word of `words` (the words after the program
// name; the last may be empty), as `__complete` computes them. Problems go to
// `problem` (empty when there were none).
Completions Complete(Command& root, const std::vector<std::string>& words, std::string& problem);

}  // namespace nimbrel::cli
