/*
 * Deletes one k3d cluster and then verifies that nothing of it remains. Control runs through a
 * chain of early exits: refusals come first, then the selection, the type detection, the deletion
 * and the teardown check, and success is shown only when all of them pass. The list fetched at the
 * start serves both the foreign-context refusal and the selection screen, so both judge the same
 * set of clusters.
 */
#include <fmt/format.h>

#include "cli/args.h"
#include "cluster/ui/operations_ui.h"
#include "cmd/cluster/cluster_command.h"
#include "cmd/cluster/command_setup.h"
#include "kube/foreign_context.h"
#include "shared/error/outcome.h"
#include "shared/report/error_handler.h"

namespace nimbrel::cmd {
namespace {

constexpr const char* kDeleteLongHelp =
    "Delete a Kubernetes cluster and clean up all associated resources.\n\n"
    "Stops intercepts, deletes cluster, cleans up Docker resources,\n"
    "and removes cluster configuration.\n\n"
    "Examples:\n"
    "  nimbrel cluster delete my-cluster\n"
    "  nimbrel cluster delete my-cluster --force\n"
    "  nimbrel cluster delete  # interactive selection";

void bindDeleteFlags(cli::FlagSet& flags, DeleteFlags& del) {
  // Bound to the record's own Force, which the selection and DeleteCluster read; Common.Force is
  // not consulted here.
  flags.Bool(&del.Force, "force", "f", false, "Skip confirmation prompt");
  // Given to users for the other commands; here it is only ever refused.
  flags.String(&del.KubeContext, "kube-context", "", "", "Refused: only k3d clusters nimbrel created are deleted")
      .Hide();
}

shared::Status runDelete(ClusterRun& run, const DeleteFlags& del, const Args& args) {
  const bool verbose = run.common.Verbose;
  if (!del.KubeContext.empty()) return shared::Fail(kube::KubeContextRefused("delete", del.KubeContext));
  auto clusters = run.service->ListClusters();
  if (!clusters) return shared::Fail(shared::Wrap("failed to list clusters", clusters.error()));
  // Has to precede the selection, so that a name belonging to a foreign kubeconfig context is
  // refused before any screen deals with it.
  if (auto ours = RefuseForeignContext(run, "delete", *clusters, args); !ours) return ours;

  const cluster::ui::OperationsUI screens;
  auto name = screens.SelectClusterForDelete(*clusters, args, del.Force);
  if (!name) return shared::report::HandleGlobalError(shared::Fail(name.error()), verbose);
  // An empty name means no cluster was chosen, which ends the command as a success with nothing
  // deleted.
  if (name->empty()) return shared::Ok();

  screens.ShowOperationStart("delete", *name);
  auto type = run.service->DetectClusterType(*name);
  if (!type) {
    screens.ShowOperationError("delete", *name, type.error());
    return shared::Fail(shared::Wrap("failed to detect cluster type", type.error()));
  }
  // The type detected above is passed along, so a failed detection stops the run before anything
  // is removed.
  if (auto deleted = run.service->DeleteCluster(*name, *type, del.Force); !deleted) {
    screens.ShowOperationError("delete", *name, deleted.error());
    return shared::report::HandleGlobalError(deleted, verbose);
  }
  // k3d's success is not the last word: what it left behind is named, with
  // the commands that remove it, and the deletion is not called a success.
  // A dry run deleted nothing, so there is nothing to look for.
  if (!run.common.DryRun) {
    // If the check itself fails, the command fails too, although DeleteCluster has already
    // succeeded. Leftovers are shown first and then returned as an already reported error with
    // status 1.
    auto check = run.service->CheckTeardown(*name);
    if (!check) return shared::Fail(check.error());
    if (!check->Clean()) {
      screens.ShowLeftovers(*name, *check);
      return shared::Fail(shared::Reported(1, shared::Error(fmt::format("cluster '{}' left resources behind", *name))));
    }
  }
  screens.ShowOperationSuccess("delete", *name);
  return shared::Ok();
}

}  // namespace

std::unique_ptr<cli::Command> NewDeleteCmd(std::shared_ptr<const CommonFlags> common) {
  return NewClusterSubcommand<DeleteFlags>(
      {"delete [NAME]", {}, "Delete a Kubernetes cluster", kDeleteLongHelp, cli::MaximumNArgs(1)}, std::move(common),
      bindDeleteFlags, nullptr, runDelete);
}

}  // namespace nimbrel::cmd
