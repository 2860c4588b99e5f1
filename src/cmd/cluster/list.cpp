#include "cli/args.h"
#include "cluster/ui/cluster_document.h"
#include "cmd/cluster/cluster_command.h"
#include "cmd/cluster/command_setup.h"
#include "shared/ui/terminal.h"

namespace nimbrel::cmd {
namespace {

constexpr const char* kListLongHelp =
    "List all Kubernetes clusters managed by Nimbrel CLI.\n\n"
    "Displays cluster information including name, type, status, and node count\n"
    "from all registered providers in a formatted table.\n\n"
    "Examples:\n"
    "  nimbrel cluster list\n"
    "  nimbrel cluster list --verbose\n"
    "  nimbrel cluster list --quiet";

void bindListFlags(cli::FlagSet& flags, ListFlags& list) {
  flags.Bool(&list.Quiet, "quiet", "q", false, "Only show cluster names");
  AddOutputFlag(flags, list.Output);
}

// Extra arguments are accepted and ignored.
shared::Status runList(ClusterRun& run, const ListFlags& list, const Args& /*args*/) {
  auto clusters = run.service->ListClusters();
  if (!clusters) return shared::Fail(shared::Wrap("failed to list clusters", clusters.error()));
  // The document is the whole list; --quiet has nothing to leave out of it.
  if (list.Output == kOutputJSON) {
    shared::ui::Terminal::Get().WriteDocument(cluster::ui::ClusterListDocument(*clusters));
    return shared::Ok();
  }
  return run.service->DisplayClusterList(*clusters, list.Quiet, run.common.Verbose);
}

}  // namespace

std::unique_ptr<cli::Command> NewListCmd(std::shared_ptr<const CommonFlags> common) {
  return NewClusterSubcommand<ListFlags>(
      {"list", {}, "List all Kubernetes clusters", kListLongHelp, cli::ArbitraryArgs()}, std::move(common),
      bindListFlags, nullptr, runList);
}

}  // namespace nimbrel::cmd
