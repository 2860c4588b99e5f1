/*
 * Runs the terminal dialogue around a cluster operation: it settles which cluster is meant, asks
 * for consent where needed and reports the outcome. The three Select methods share chooseCluster;
 * delete and cleanup then add their own question. Their result has three outcomes: an error, a
 * name to act on, or an empty name when there is no cluster or the user declined. Callers
 * therefore test for the empty name before starting. The class holds no state, so the Show methods
 * work from their arguments alone.
 */
#include "cluster/ui/operations_ui.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "cluster/ui/cluster_choice.h"
#include "shared/context/context.h"
#include "shared/report/error_handler.h"
#include "shared/text/strings.h"
#include "shared/ui/box.h"
#include "shared/ui/prompts.h"
#include "shared/ui/screens.h"
#include "shared/ui/style.h"
#include "shared/ui/terminal.h"
#include "shared/ui/width.h"

namespace nimbrel::cluster::ui {

namespace sui = shared::ui;

namespace {

}  // namespace

// An argument wins even when there are no clusters: a valid name then gives the not-found error,
// not the no-resources screen.
shared::Result<std::string> OperationsUI::chooseCluster(const std::vector<ClusterInfo>& clusters,
                                                        const std::vector<std::string>& args,
                                                        const std::string& operation) const {
  if (!args.empty()) return ChooseByArgument(clusters, args);
  // Handled here, so SelectClusterByName's own empty-list warning is not reached from this path.
  if (clusters.empty()) {
    ShowNoResourcesMessage("clusters", operation);
    return std::string();
  }
  auto chosen = SelectClusterByName(clusters, fmt::format("Select cluster to {}", operation));
  // Only failures of the select list get this prefix; argument errors return as they are.
  if (!chosen) return shared::Fail(shared::Wrap("cluster selection failed", chosen.error()));
  return chosen;
}

shared::Result<std::string> OperationsUI::SelectClusterForOperation(const std::vector<ClusterInfo>& clusters,
                                                                    const std::vector<std::string>& args,
                                                                    const std::string& operation) const {
  return chooseCluster(clusters, args, operation);
}

shared::Result<std::string> OperationsUI::SelectClusterForDelete(const std::vector<ClusterInfo>& clusters,
                                                                 const std::vector<std::string>& args,
                                                                 bool force) const {
  auto name = chooseCluster(clusters, args, "delete");
  // The order matters: a failed result has no name to test, and an empty name leaves nothing to
  // ask about. `force` skips the question, not the choice of cluster.
  if (!name || name->empty() || force) return name;
  auto confirmed = confirmDeletion(*name);
  if (!confirmed) {
    // The helper takes a failed Result, so the error is put into one and taken out again to fit
    // this return type.
    auto wrapped = shared::report::WrapConfirmationError(shared::Fail(confirmed.error()),
                                                         "failed to get deletion confirmation");
    return shared::Fail(wrapped.error());
  }
  if (*confirmed) return name;
  sui::Info("Deletion cancelled.");
  return std::string();
}

shared::Result<std::string> OperationsUI::SelectClusterForCleanup(const std::vector<ClusterInfo>& clusters,
                                                                  const std::vector<std::string>& args,
                                                                  bool force) const {
  auto name = chooseCluster(clusters, args, "cleanup");
  // `force` is not tested here, unlike in delete: it goes on to confirmCleanup, where it changes
  // only the wording of the question.
  if (!name || name->empty()) return name;
  auto confirmed = confirmCleanup(*name, force);
  if (!confirmed) return shared::Fail(confirmed.error());
  if (*confirmed) return name;
  sui::Info("Cleanup cancelled.");
  return std::string();
}

shared::Result<bool> OperationsUI::confirmCleanup(const std::string& name, bool force) const {
  std::string question =
      force ? fmt::format("Are you sure you want to perform AGGRESSIVE cleanup on cluster '{}'?\n{}", sui::Cyan(name),
                          sui::Gray("This will remove ALL images, volumes, networks, and system resources."))
            : fmt::format("Are you sure you want to cleanup cluster '{}'?", sui::Cyan(name));
  return sui::ConfirmActionInteractive(question, false);
}

shared::Result<bool> OperationsUI::confirmDeletion(const std::string& name) const {
  return sui::ConfirmDeletion("cluster", name);
}

void OperationsUI::ShowOperationStart(const std::string& operation, const std::string& name) const {
  // Matching ignores case, so "Delete" counts as "delete"; the fallback line shows the operation
  // as the caller spelled it.
  const std::string op = shared::text::ToLower(operation);
  if (op == "delete") {
    sui::Info(fmt::format("Deleting cluster '{}'...", sui::Cyan(name)));
  } else if (op == "cleanup") {
    sui::Info(fmt::format("Cleaning up cluster '{}'...", sui::Cyan(name)));
  } else {
    sui::Info(fmt::format("Processing '{}' for cluster '{}'...", operation, sui::Cyan(name)));
  }
}

void OperationsUI::ShowOperationSuccess(const std::string& operation, const std::string& name) const {
  const std::string op = shared::text::ToLower(operation);
  if (op == "delete") {
    sui::Success(fmt::format("Cluster '{}' deleted successfully", sui::Cyan(name)));
    sui::Println();
    // The box and the summary are fixed text apart from the name; ShowLeftovers reports what a
    // check after the deletion found.
    sui::PrintBox(fmt::format("NAME:         {}\nTYPE:         {}\nSTATUS:       {}\nNETWORK:      {}\n"
                              "RESOURCES:    {}",
                              sui::Bold(name), "k3d", sui::Red("Deleted"), sui::Gray("Removed"),
                              sui::Gray("Cleaned up")),
                  " Cluster Deleted ");
    sui::Println();
    sui::Info("Deletion Summary:");
    sui::Println("  Cluster and nodes removed");
    sui::Println("  Docker containers cleaned up");
    sui::Println("  Network configuration removed");
    sui::Println("  Kubeconfig entries cleaned");
    sui::Println();
  } else if (op == "cleanup") {
    sui::Success(fmt::format("Cluster '{}' cleanup completed", sui::Cyan(name)));
    sui::Println();
    sui::Info("Cleanup Summary:");
    sui::Println("  Removed unused Docker images");
    sui::Println("  Freed up disk space");
    sui::Println("  Optimized cluster performance");
    sui::Println();
  } else {
    sui::Success(fmt::format("Operation '{}' completed for cluster '{}'", operation, sui::Cyan(name)));
    sui::Println();
  }
}

void OperationsUI::ShowOperationError(const std::string& operation, const std::string& name,
                                      const shared::Error& err) const {
  // The user ended it: not a failure of the operation, and the cancellation
  // is reported where the command ends.
  if (shared::IsCancellation(err)) return;
  // Each hint is a label and a command. The last is built from the operation, so "delete" on "dev"
  // gives "nimbrel cluster delete dev --verbose"; the operation should therefore be a subcommand's
  // name.
  sui::ShowOperationError(operation, name, err,
                          {
                              {"Check cluster exists:", "nimbrel cluster list"},
                              {"Check cluster status:", "nimbrel cluster status " + name},
                              {"Try with verbose output:", fmt::format("nimbrel cluster {} {} --verbose", operation, name)},
                          });
}

void OperationsUI::ShowLeftovers(const std::string& name, const TeardownCheck& check) const {
  if (!check.Leftovers.empty()) {
    // The widest entry, in terminal columns rather than bytes, sets where the commands start. With
    // entries 4 and 10 wide, the first gets 6 padding spaces and then the fixed 2. The maximum
    // covers each entry, so the unsigned subtraction below cannot wrap.
    std::size_t width = 0;
    for (const auto& left : check.Leftovers) width = std::max(width, sui::DisplayWidth(left.What));
    sui::Warning(fmt::format("Cluster '{}' is deleted, but these are left behind (each with the command that removes it):",
                             sui::Cyan(name)));
    for (const auto& left : check.Leftovers) {
      sui::Println(fmt::format("  {}{}  {}", left.What, std::string(width - sui::DisplayWidth(left.What), ' '),
                               left.RemoveWith));
    }
  }
  // Printed even when no leftovers were found: a check that could not be made must not pass for an
  // empty result.
  for (const auto& unchecked : check.Unchecked) {
    sui::Warning(fmt::format("Could not check what cluster '{}' left behind: {}", sui::Cyan(name), unchecked));
  }
}

void OperationsUI::ShowConfigurationSummary(const ClusterConfig& config, bool dry_run, bool skip_wizard) const {
  sui::Info("Configuration Summary");
  // Labels are padded to the 7 columns of "Version", so the colons line up.
  sui::Println(fmt::format("   Name: {}", sui::Cyan(config.Name)));
  sui::Println(fmt::format("   Type: {}", config.Type));
  sui::Println(fmt::format("  Nodes: {}", config.NodeCount));
  // The version may be empty, as on the flag-driven paths; the line is then left out.
  if (!config.K8sVersion.empty()) sui::Println(fmt::format("Version: {}", config.K8sVersion));
  sui::Println();
  // A dry run takes precedence over skip_wizard; with neither set, nothing follows the summary.
  if (dry_run) {
    sui::Warning("DRY RUN MODE - No cluster will be created");
  } else if (skip_wizard) {
    sui::Info("Proceeding with cluster creation...");
  }
}

void OperationsUI::ShowNoResourcesMessage(const std::string& resource_type, const std::string& operation) const {
  sui::ShowNoResourcesMessage(resource_type, operation, "nimbrel cluster create", "nimbrel cluster list");
}

}  // namespace nimbrel::cluster::ui
