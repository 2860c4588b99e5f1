/*
 * Cleans up the nodes of one cluster, chosen by argument or by the user. The run refuses foreign
 * contexts first, then selects a name, detects the cluster's type and asks the service to clean
 * it, with the screens reporting start, error or success. Each step needs the result of the one
 * before, and the first failure ends the run.
 */
#include "cli/args.h"
#include "cluster/ui/operations_ui.h"
#include "cmd/cluster/cluster_command.h"
#include "cmd/cluster/command_setup.h"
#include "kube/foreign_context.h"
#include "shared/error/outcome.h"

namespace nimbrel::cmd {
namespace {

constexpr const char* kCleanupLongHelp =
    "Remove unused images and resources from cluster nodes.\n\n"
    "Cleans up Docker images and resources, freeing disk space.\n"
    "Useful for development clusters with many builds.\n\n"
    "Examples:\n"
    "  nimbrel cluster cleanup\n"
    "  nimbrel cluster cleanup my-cluster\n"
    "  nimbrel cluster cleanup my-cluster --force";

void bindCleanupFlags(cli::FlagSet& flags, CleanupFlags& cleanup) {
  flags.Bool(&cleanup.Force, "force", "f", false, "Enable aggressive cleanup (remove all images, volumes, networks)");
  // Given to users for the other commands; here it is only ever refused.
  flags.String(&cleanup.KubeContext, "kube-context", "", "", "Refused: only k3d clusters nimbrel created are cleaned up")
      .Hide();
}

shared::Status runCleanup(ClusterRun& run, const CleanupFlags& cleanup, const Args& args) {
  // Refused before the listing, so a named context costs no call to the service.
  if (!cleanup.KubeContext.empty()) return shared::Fail(kube::KubeContextRefused("cleanup", cleanup.KubeContext));
  auto clusters = run.service->ListClusters();
  if (!clusters) return shared::Fail(shared::Wrap("failed to list clusters", clusters.error()));
  // Needs the fetched list, so it cannot move above the listing, and it has to pass before a
  // cluster is selected.
  if (auto ours = RefuseForeignContext(run, "cleanup", *clusters, args); !ours) return ours;

  const cluster::ui::OperationsUI screens;
  auto name = screens.SelectClusterForCleanup(*clusters, args, cleanup.Force);
  if (!name) return shared::Fail(name.error());
  // An empty name means nothing was chosen, which ends the command as a success with no cleanup
  // started.
  if (name->empty()) return shared::Ok();

  screens.ShowOperationStart("cleanup", *name);
  auto type = run.service->DetectClusterType(*name);
  // The start has been announced by now, so the failure is shown on screen with the plain error,
  // while the caller gets it wrapped.
  if (!type) {
    screens.ShowOperationError("cleanup", *name, type.error());
    return shared::Fail(shared::Wrap("failed to detect cluster type", type.error()));
  }
  // A negative code marks an error not yet shown. One already reported, say with exit code 1,
  // skips the error screen but is still returned, so the command fails either way.
  if (auto cleaned = run.service->CleanupCluster(*name, *type, run.common.Verbose, cleanup.Force); !cleaned) {
    // Problems along the way were shown as they came, with their summary.
    if (shared::ReportedExitCode(cleaned.error()) < 0) screens.ShowOperationError("cleanup", *name, cleaned.error());
    return cleaned;
  }
  screens.ShowOperationSuccess("cleanup", *name);
  return shared::Ok();
}

}  // namespace

std::unique_ptr<cli::Command> NewCleanupCmd(std::shared_ptr<const CommonFlags> common) {
  return NewClusterSubcommand<CleanupFlags>(
      {"cleanup [NAME]", {"c"}, "Clean up unused cluster resources", kCleanupLongHelp, cli::MaximumNArgs(1)},
      std::move(common), bindCleanupFlags, nullptr, runCleanup);
}

}  // namespace nimbrel::cmd
