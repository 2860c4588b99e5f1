#pragma once
// Installing one tool: with Homebrew where its row names a package and brew
// is on PATH, otherwise the row's refusal.

#include <string>
#include <string_view>

#include "prerequisites/requirement.h"
#include "prerequisites/tool_environment.h"
#include "shared/error/error.h"

namespace nimbrel::prerequisites {

// Something here can install the tool.
bool CanInstall(const ToolEnvironment& env, const Requirement& row);

// The row's own installation if it has one. Otherwise: nothing to do when
// the tool is installed by now; `brew install` and a check that the tool is
// then there; or the row's refusal.
shared::Status InstallTool(const ToolEnvironment& env, const Requirement& row, bool non_interactive);

// "brew install [--cask] <name>", as the user would type it.
std::string BrewCommand(const BrewPackage& package);

// `brew install [--cask] <name>`; fails with "brew install <name>: <cause>",
// or with an interruption when the user ended it.
shared::Status BrewInstall(const ToolEnvironment& env, const BrewPackage& package);

// "automatic <tool> installation on <platform> not supported. Please install
// [<product> ]from <page>"
std::string RefusalText(std::string_view tool, Platform platform, std::string_view page, std::string_view product = {});

}  // namespace nimbrel::prerequisites
