/*
 * Runs the tool checks for cluster work as a chain in which each step returns early on failure:
 * probe the group, refuse troubled probes, offer to install what is missing, then deal with a
 * stopped Docker. All steps work from the one set of results taken at the start.
 */
#include "prerequisites/cluster_tools.h"

#include "prerequisites/docker_daemon.h"
#include "prerequisites/install_dialogue.h"
#include "prerequisites/readiness.h"
#include "prerequisites/tool_groups.h"

namespace nimbrel::prerequisites {

shared::Status CheckClusterTools(const ToolEnvironment& env, bool non_interactive) {
  const ToolGroup group = ClusterTools(env.platform);
  auto results = CheckTools(env, group);
  if (!results) return shared::Fail(results.error());
  if (auto answered = RefuseTroubled(group.Requirements, *results); !answered) return answered;
  if (auto offered = OfferInstallation(env, group, MissingTools(group, *results), non_interactive); !offered) {
    return offered;
  }
  // Docker is the group's one daemon.
  for (std::size_t i = 0; i < results->size(); ++i) {
    // Results are matched to requirements by position, so results[i] must belong to
    // Requirements[i]; reordering either would blame the wrong tool.
    if (StateOf(group.Requirements[i], (*results)[i]) == ToolState::kNotRunning) {
      return HandleStoppedDocker(env, non_interactive);
    }
  }
  return shared::Ok();
}

shared::Status CheckPrerequisites(const shared::Context& ctx) {
  return CheckClusterTools(DefaultToolEnvironment(ctx), /*non_interactive=*/false);
}

}  // namespace nimbrel::prerequisites
