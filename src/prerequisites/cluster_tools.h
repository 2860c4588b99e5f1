#pragma once
// The check before cluster work: missing tools first (offer to install,
// else the manual instructions), then a stopped Docker (offer to start it
// and wait). A probe that did not answer or could not start fails the check
// at once, naming it. Interactive refusals end the command with status 1 (an
// already reported outcome); the non-interactive path fails only when a tool
// is still missing, or Docker still stopped, after its attempt to mend it.

#include "prerequisites/tool_environment.h"
#include "shared/context/context.h"
#include "shared/error/error.h"

namespace nimbrel::prerequisites {

shared::Status CheckClusterTools(const ToolEnvironment& env, bool non_interactive);

// The check every cluster command runs first (interactive).
shared::Status CheckPrerequisites(const shared::Context& ctx);

}  // namespace nimbrel::prerequisites
