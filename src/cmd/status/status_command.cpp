/*
 * Reads a cluster's state once or repeatedly and turns it into a screen, a JSON document and an
 * exit status. The handler first settles which cluster is meant, from a kube context, a name, the
 * only cluster or a picker, then fills one options object that both the single reading and the
 * watch loop take. The cluster listing made for that choice is reused for the first reading. A
 * single reading ends in success only when the server answered and the applications are ready.
 */
#include "cmd/status/status_command.h"

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>

#include <fmt/format.h>

#include "cli/args.h"
#include "cluster/cluster_service.h"
#include "cluster/models/cluster_errors.h"
#include "cluster/models/cluster_name.h"
#include "cluster/ui/cluster_choice.h"
#include "cluster/ui/selector.h"
#include "cmd/output_flag.h"
#include "cmd/run_context.h"
#include "cmd/target_flags.h"
#include "kube/target.h"
#include "shared/error/outcome.h"
#include "shared/system/system_service.h"
#include "shared/text/sanitize.h"
#include "shared/ui/terminal.h"
#include "shared/ui/width.h"
#include "status/status_document.h"
#include "status/status_layout.h"
#include "status/status_service.h"
#include "status/status_watch.h"

namespace nimbrel::cmd {
namespace {

constexpr const char* kStatusLongHelp =
    "Show the whole environment at once, without changing anything: the cluster\n"
    "(nodes, API address, host ports, Kubernetes version), the Helm releases nimbrel\n"
    "installs (a release a run left pending or failed comes with the commands that\n"
    "recover it), every ArgoCD application with its health, sync status and how long\n"
    "it has been so, and for each one that is not ready why: its conditions, its\n"
    "last operation, the resources that are not healthy and their warning events.\n"
    "When helm-values.yaml exists in the current directory, the values that differ\n"
    "from the installed app-of-apps release are listed (secrets only by name).\n\n"
    "Exits with status 0 when every application is Healthy and Synced, 1 otherwise.\n"
    "With --watch it redraws every 2 seconds until Ctrl+C, and then exits with 0.\n\n"
    "Examples:\n"
    "  nimbrel status\n"
    "  nimbrel status my-cluster -o json\n"
    "  nimbrel status --kube-context staging\n"
    "  nimbrel status --watch";

constexpr const char* kValuesFile = "helm-values.yaml";

struct EnvironmentFlags {
  std::string Output;
  bool Watch = false;
  bool DryRun = false;
  TargetFlags Target;
};

// With a name: that cluster. Without: the only one, or the picker; a run
// that cannot ask (a document, no terminal) names the choices instead.
shared::Result<std::string> ChooseCluster(const std::vector<cluster::ClusterInfo>& clusters,
                                          const std::vector<std::string>& args, bool can_ask) {
  if (!args.empty()) return cluster::ui::ChooseByArgument(clusters, args);
  if (clusters.empty()) {
    return shared::Fail(shared::Error::Typed(cluster::ErrNoClusters{},
                                             "no clusters found. Create a cluster first with: nimbrel cluster create"));
  }
  if (clusters.size() == 1) return clusters.front().Name;
  // At least two clusters are left here, so names.front() in the message exists.
  if (!can_ask) {
    std::vector<std::string> names;
    for (const auto& c : clusters) names.push_back(shared::text::ForCell(c.Name));
    return shared::Fail(fmt::format("{} clusters found ({}): name one, e.g. nimbrel status {}", clusters.size(),
                                    fmt::join(names, ", "), names.front()));
  }
  auto chosen = cluster::ui::NewSelector("status").SelectCluster(clusters, args);
  if (!chosen) return chosen;
  // An empty choice means nothing was picked and must not go on as a cluster name. The error is
  // wrapped as already reported, with exit status 1.
  if (chosen->empty()) return shared::Fail(shared::Reported(1, shared::Error("no cluster selected")));
  return chosen;
}

// The cluster's entry for each reading: the first from the listing the
// choice was made from, later ones (--watch) from a new listing.
std::function<shared::Result<cluster::ClusterInfo>()> ClusterReader(const std::vector<cluster::ClusterInfo>& clusters,
                                                                    const std::string& name,
                                                                    std::shared_ptr<cluster::ClusterService> service) {
  // Held through a shared_ptr so the const lambda can empty it, and so copies of the returned
  // function share the one saved entry instead of each replaying it.
  auto first = std::make_shared<std::optional<cluster::ClusterInfo>>();
  for (const auto& c : clusters) {
    // With no match the slot stays empty, so the first call lists again and can end in the
    // not-found error.
    if (c.Name == name) *first = c;
  }
  return [first, service = std::move(service), name]() -> shared::Result<cluster::ClusterInfo> {
    if (*first) {
      auto info = std::move(**first);
      // Emptied once handed out: the next call has to ask the service, or a watch would show the
      // first entry forever.
      first->reset();
      return info;
    }
    auto listed = service->ListClusters();
    if (!listed) return shared::Fail(listed.error());
    for (auto& c : *listed) {
      if (c.Name == name) return std::move(c);
    }
    return shared::Fail(cluster::NewClusterNotFoundError(name));
  };
}

shared::Status RunStatus(cli::Command& cmd, const EnvironmentFlags& flags, const std::vector<std::string>& args) {
  // Refused before an executor is built or any cluster is asked.
  if (flags.Watch && flags.Output == kOutputJSON) {
    return shared::Fail("--watch cannot be used with --output json: the document is one reading");
  }
  const bool document = TakeStdoutForDocument(cmd, flags.Output);
  const auto& run = GetRunContext(cmd);
  // Every program only reads: they run for real under --dry-run too.
  auto executor = NewExecutor(cmd, flags.DryRun, /*verbose=*/false);
  auto target = ChooseReadTarget(cmd, flags.Target, args);
  if (!target) return shared::Fail(target.error());

  status::StatusOptions options;
  options.Executor = executor;
  // A context that is no k3d cluster of this machine has no k3d part.
  if (!*target || (*target)->Local) {
    // Listed even when a local kube context already gave the target, because ReadCluster below
    // needs the entries; a failed listing ends the command in both cases.
    auto service = cluster::NewClusterServiceSuppressed(executor, run.ctx);
    auto clusters = service->ListClusters();
    if (!clusters) return shared::Fail(shared::Wrap("failed to list clusters", clusters.error()));
    if (*target) {
      options.Target = **target;
    } else {
      // The picker needs both a terminal to type on and one to draw on. With `nimbrel status <
      // file` and several clusters, can_ask is false and the names are listed in an error.
      const bool can_ask = !document && ::isatty(STDIN_FILENO) == 1 && shared::ui::Terminal::Get().IsTerminal();
      auto name = ChooseCluster(*clusters, args, can_ask);
      if (!name) return shared::Fail(name.error());
      auto k3d = kube::K3dTarget(*name);
      if (!k3d) return shared::Fail(k3d.error());
      options.Target = std::move(*k3d);
    }
    // The service moves into the reader, which keeps it for later listings; it must not be used
    // here afterwards.
    options.ReadCluster = ClusterReader(*clusters, options.Target.ClusterName, std::move(service));
  } else {
    options.Target = **target;
  }
  std::error_code ec;
  // Made absolute from the current directory; with the error_code overload a failure gives an
  // empty path instead of an exception.
  options.ValuesFile = std::filesystem::absolute(kValuesFile, ec);
  options.LogDirectory = shared::system::NewSystemService().GetLogDirectory();

  auto& terminal = shared::ui::Terminal::Get();
  const size_t columns = shared::ui::OutputColumns();
  if (flags.Watch) {
    status::WatchOptions watch;
    watch.Interval = run.status_interval;
    watch.InPlace = terminal.CursorControl();
    watch.Columns = columns;
    watch.Rows = shared::ui::TerminalRows();
    // The watch's own status is the command's status; the readiness checks below apply to a single
    // reading only.
    return status::WatchStatus(run.ctx, options, watch);
  }
  auto view = status::ReadStatus(run.ctx, options);
  if (!view) return shared::Fail(view.error());
  if (document) {
    terminal.WriteDocument(status::StatusDocument(*view));
  } else {
    std::string text;
    for (const auto& line : status::StatusLines(*view, columns)) text += line + "\n";
    terminal.Write(text);
  }
  // A server that does not answer is the cause, not the applications it
  // could not list. The document says so in its cluster part already.
  if (!view->ServerVersionError.empty()) {
    // In a document run the message is marked as reported, so it is not printed a second time;
    // otherwise it comes back plain and is printed as the error. The exit status is 1 either way.
    shared::Error server(view->ServerVersionError);
    return shared::Fail(document ? shared::Reported(1, std::move(server)) : std::move(server));
  }
  if (view->AllApplicationsReady()) return shared::Ok();
  // The view has already shown which applications are not ready, so this error sets exit status 1
  // without an "Error:" line.
  return shared::Fail(shared::Reported(1, shared::Error("not every application is Healthy and Synced")));
}

}  // namespace

std::unique_ptr<cli::Command> GetStatusCmd() {
  auto cmd = std::make_unique<cli::Command>("status [CLUSTER]");
  cmd->short_help = "Show the environment: cluster, releases, applications and why they are not ready";
  cmd->long_help = kStatusLongHelp;
  cmd->args = DocumentOnArgsError(cli::MaximumNArgs(1));
  // The flag set writes through pointers into this object and the handler reads it later, so the
  // handler's captured shared_ptr keeps it alive after this function returns.
  auto flags = std::make_shared<EnvironmentFlags>();
  AddOutputFlag(cmd->Flags(), flags->Output);
  cmd->Flags().Bool(&flags->Watch, "watch", "w", false, "Redraw every 2 seconds until Ctrl+C");
  cmd->Flags().Bool(&flags->DryRun, "dry-run", "", false, "Accepted for symmetry: status only reads");
  // Status only reads: --allow-context has nothing to allow here.
  AddTargetFlags(cmd->Flags(), flags->Target, /*changes_cluster=*/false);
  cmd->run = [flags](cli::Command& self, const std::vector<std::string>& args) -> shared::Status {
    return RunStatus(self, *flags, args);
  };
  return cmd;
}

}  // namespace nimbrel::cmd
