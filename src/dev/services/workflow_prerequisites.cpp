/*
 * Gates a development workflow on its tools first and on an existing cluster second. Each public
 * check picks its tool group for the platform and hands it to checkTools, which goes on to the
 * cluster only when the tool dialogue succeeds, so a run reports one failure at a time.
 */
#include "dev/services/workflow_prerequisites.h"

#include "dev/models/dev_errors.h"
#include "prerequisites/install_dialogue.h"
#include "prerequisites/tool_groups.h"
#include "shared/error/outcome.h"
#include "shared/ui/terminal.h"

namespace nimbrel::dev {
namespace {

shared::Status checkClusterAvailability(const PrerequisiteOptions& options) {
  if (!options.NeedsK3dCluster) return shared::Ok();
  bool found = false;
  // A null lister, a failed listing and an empty list all leave found false and end alike; the
  // listing's own error is not shown.
  if (options.Clusters != nullptr) {
    auto clusters = options.Clusters->ListClusters();
    found = clusters && !clusters->empty();
  }
  if (found) return shared::Ok();
  shared::ui::Error("No clusters found. Create a cluster first with: nimbrel cluster create");
  return shared::Fail(shared::Reported(1, shared::Error::Typed(ErrNoClusters{}, "no clusters found")));
}

shared::Status checkTools(const PrerequisiteOptions& options, const prerequisites::ToolGroup& group) {
  // The developer commands have no non-interactive mode.
  if (auto tools = prerequisites::CheckAndInstall(options.Env, group, /*non_interactive=*/false); !tools) return tools;
  return checkClusterAvailability(options);
}

}  // namespace

shared::Status CheckInterceptPrerequisites(const PrerequisiteOptions& options) {
  return checkTools(options, prerequisites::InterceptTools(options.Env.platform));
}

shared::Status CheckScaffoldPrerequisites(const PrerequisiteOptions& options) {
  return checkTools(options, prerequisites::SkaffoldTools(options.Env.platform));
}

}  // namespace nimbrel::dev
