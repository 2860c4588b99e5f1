#include <optional>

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

// k3d's listing changes nothing, so it runs while the group's pre-run checks
// the tools, and is dropped (ended) when they are not all there.
using PendingList = std::optional<cluster::K3dManager::PendingList>;

// Extra arguments are accepted and ignored.
shared::Status runList(ClusterRun& run, const ListFlags& list, PendingList& pending) {
  auto clusters = pending ? pending->Finish() : run.service->ListClusters();
  pending.reset();
  // The check may just have installed k3d or started Docker: a listing that
  // failed before is made again.
  if (!clusters && !run.ctx.done()) clusters = run.service->ListClusters();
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
  auto pending = std::make_shared<PendingList>();
  auto cmd = NewClusterSubcommand<ListFlags>(
      {"list", {}, "List all Kubernetes clusters", kListLongHelp, cli::ArbitraryArgs()}, common, bindListFlags,
      nullptr, [pending](ClusterRun& run, const ListFlags& list, const Args& /*args*/) {
        return runList(run, list, *pending);
      });
  cmd->persistent_pre_run = [pending, common](cli::Command& self, const Args& /*args*/) -> shared::Status {
    const bool document = PrepareClusterOutput(self);
    pending->emplace(GetCommandService(self, *common)->StartListingClusters());
    auto ready = CheckClusterTools(GetRunContext(self).ctx, document);
    if (!ready) pending->reset();
    return ready;
  };
  return cmd;
}

}  // namespace nimbrel::cmd
