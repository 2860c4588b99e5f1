/*
 * Lets the installation workflow start only when the prerequisites are ready and the context is
 * still live; the first failure ends the run. The same options serve both steps: the tool check
 * reads them, then the workflow takes them over.
 */
#include "chart/services/chart_service.h"

#include "chart/prerequisites/chart_tool_environment.h"
#include "chart/prerequisites/installer.h"
#include "shared/context/context.h"
#include "shared/error/outcome.h"

namespace nimbrel::chart {
namespace {

// Ok means the context is still live; a finished one gives a failure that wraps the reason it
// ended.
shared::Status cancelledAt(const shared::Context& ctx) {
  if (ctx.done()) return shared::Fail(shared::Wrap("chart installation cancelled", shared::EndOf(ctx)));
  return shared::Ok();
}

}  // namespace

shared::Status InstallChartsWithConfigContext(const shared::Context& ctx, const InstallationRequest& req,
                                              WorkflowOptions options) {
  if (auto live = cancelledAt(ctx); !live) return live;
  options.Phases.Enter(shared::report::SetupPhase::kPrerequisites);
  // The certificates are mkcert's, and the memory this machine's, only for
  // a cluster of this machine.
  const bool remote = options.Target && !options.Target->Local;
  // Options without a Target count as this machine, so the local checks apply then too.
  auto installer = prerequisites::NewInstaller(ToolsFrom(options, ctx), /*cluster_on_this_machine=*/!remote);
  if (auto ready = installer.CheckAndInstallNonInteractive(ctx, req.NonInteractive); !ready) return ready;
  options.Phases.Leave();
  // A cancellation during the prerequisite check may not surface as its error, so the context is
  // looked at again before the workflow begins.
  if (auto live = cancelledAt(ctx); !live) return live;
  return InstallationWorkflow(std::move(options)).ExecuteWithContext(ctx, req);
}

}  // namespace nimbrel::chart
