/*
 * Prints the logo and a group's help under the run's context and returns success, not a usage
 * error.
 */
#include "cmd/group_help.h"

#include "cmd/run_context.h"
#include "shared/ui/logo.h"

namespace nimbrel::cmd {

shared::Status ShowLogoAndHelp(cli::Command& group, const std::vector<std::string>& /*args*/) {
  shared::ui::ShowLogoWithContext(GetRunContext(group).ctx);
  group.Help();
  return shared::Ok();
}

}  // namespace nimbrel::cmd
