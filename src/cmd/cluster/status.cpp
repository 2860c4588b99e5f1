/*
 * Shows the state of one cluster, either on screen or as a JSON document. Both ways list the
 * clusters and resolve the name against that list with the same selection call, then part: the
 * document is written from the list entry already fetched, while the screen version asks the
 * service for the full status by name. Failures return to the shared error wrapper.
 */
#include <algorithm>

#include "cli/args.h"
#include "cluster/ui/cluster_document.h"
#include "cluster/ui/operations_ui.h"
#include "cmd/cluster/cluster_command.h"
#include "cmd/cluster/command_setup.h"
#include "shared/ui/terminal.h"

namespace nimbrel::cmd {
namespace {

constexpr const char* kStatusLongHelp =
    "Show detailed status information for a Kubernetes cluster.\n\n"
    "Displays cluster health, node status, installed applications,\n"
    "resource usage, and connectivity information.\n\n"
    "Examples:\n"
    "  nimbrel cluster status my-cluster\n"
    "  nimbrel cluster status  # interactive selection\n"
    "  nimbrel cluster status my-cluster --detailed";

void bindStatusFlags(cli::FlagSet& flags, StatusFlags& status) {
  flags.Bool(&status.Detailed, "detailed", "d", false, "Show detailed resource information");
  flags.Bool(&status.NoApps, "no-apps", "", false, "Skip application status checking");
  AddOutputFlag(flags, status.Output);
}

// One cluster as a document. It cannot ask which one: a script reads the
// answer, nobody is there to pick from a list.
shared::Status printStatusDocument(ClusterRun& run, const Args& args) {
  // This test must come before the selection, which could otherwise open a picker. The message
  // contains "cluster name", one of the phrases ShowsErrorLine looks for, so the error is returned
  // unchanged and not marked as reported.
  if (args.empty()) {
    return shared::Fail("cluster name required with --output json; every cluster: nimbrel cluster list -o json");
  }
  auto clusters = run.service->ListClusters();
  if (!clusters) return shared::Fail(shared::Wrap("failed to list clusters", clusters.error()));
  auto name = cluster::ui::OperationsUI{}.SelectClusterForOperation(*clusters, args, "check status");
  // Relied on by the lookup below, which dereferences its result without comparing it to end():
  // the name has to be one of the entries in this same list.
  if (!name) return shared::Fail(name.error());
  // The choice is one of the listed names.
  const auto found = std::find_if(clusters->begin(), clusters->end(), [&](const auto& c) { return c.Name == *name; });
  shared::ui::Terminal::Get().WriteDocument(cluster::ui::ClusterDocument(*found));
  return shared::Ok();
}

shared::Status runStatus(ClusterRun& run, const StatusFlags& status, const Args& args) {
  // Decided before anything is listed or asked. The document takes neither --detailed nor
  // --no-apps into account, since only the arguments are passed on.
  if (status.Output == kOutputJSON) return printStatusDocument(run, args);
  auto clusters = run.service->ListClusters();
  if (!clusters) return shared::Fail(shared::Wrap("failed to list clusters", clusters.error()));

  auto name = cluster::ui::OperationsUI{}.SelectClusterForOperation(*clusters, args, "check status");
  if (!name) return shared::Fail(name.error());
  // Leaving the selection without a choice is not a failure: the command ends with success and no
  // status is queried.
  if (name->empty()) return shared::Ok();
  return run.service->ShowClusterStatus(*name, status.Detailed, status.NoApps, run.common.Verbose);
}

}  // namespace

std::unique_ptr<cli::Command> NewStatusCmd(std::shared_ptr<const CommonFlags> common) {
  return NewClusterSubcommand<StatusFlags>({"status [NAME]",
                                            {},
                                            "Show detailed cluster status and information",
                                            kStatusLongHelp,
                                            DocumentOnArgsError(cli::MaximumNArgs(1))},
                                           std::move(common), bindStatusFlags, nullptr, runStatus);
}

}  // namespace nimbrel::cmd
