/*
 * Brings up a cluster, installs the charts on it and accounts for the run. Execute settles the
 * name, puts its own phase marks and tools into a copy of the options, calls bootstrap and then
 * writes the summary, whatever the outcome. bootstrap gets its cluster through arriveAtCluster
 * and, unless this run created it, lists the applications already there. If they are all ready it
 * only shows them; otherwise installChartWithMode runs the chart installation. The class holds no
 * state: the steps share the options, and the timer behind the phase marks collects the durations.
 */
#include "bootstrap/bootstrap_service.h"

#include <memory>

#include <fmt/format.h>

#include "bootstrap/bootstrap_summary.h"
#include "chart/providers/argocd/application_listing.h"
#include "chart/providers/argocd/readiness_wait.h"
#include "chart/services/chart_service.h"
#include "cluster/cluster_service.h"
#include "cluster/models/cluster_config.h"
#include "cluster/models/cluster_name.h"
#include "shared/exec/run_log.h"
#include "shared/report/error_handler.h"
#include "shared/text/sanitize.h"
#include "shared/text/strings.h"
#include "shared/ui/table.h"
#include "shared/ui/terminal.h"

namespace nimbrel::bootstrap {

using shared::report::SetupPhase;

shared::Status Service::Execute(const shared::Context& ctx, const BootstrapOptions& options) const {
  const std::string trimmed(shared::text::TrimSpace(options.ClusterName));
  // A chosen target wins over a typed name, and a name of blanks only counts as empty, so "  "
  // gives the default cluster name.
  const std::string name = options.Target    ? options.Target->DisplayName()
                           : trimmed.empty() ? std::string(cluster::kDefaultClusterName)
                                             : trimmed;
  // The marks built from this timer travel down in the options, and its figures are read here once
  // the run is over.
  auto timer = std::make_shared<shared::report::PhaseTimer>();
  BootstrapOptions run = options;
  run.Installation.Phases = shared::report::PhaseMarks(timer);
  // One machine for both prerequisite checks.
  run.Installation.Tools = chart::ToolsFrom(options.Installation, ctx);
  bool already_ready = false;
  const shared::Status outcome = bootstrap(ctx, run, name, already_ready);
  // The error report is printed before the summary. The summary takes its ending from the original
  // outcome, since the status returned here is the one already marked as reported.
  const shared::Status reported = shared::report::HandleGlobalError(outcome, options.Verbose);

  const BootstrapSummary summary{name, shared::EndingOf(outcome), already_ready, timer->Figures(),
                                 options.Target ? options.Target->Context : std::string()};
  const std::string text = SummaryText(summary);
  // The log gets the text form even when the terminal gets the JSON document; without a current
  // log this step is skipped.
  if (auto log = shared::exec::RunLog::Current()) log->Note(text);
  if (options.SummaryDocument) {
    shared::ui::Terminal::Get().WriteDocument(SummaryDocument(summary));
  } else {
    shared::ui::Println();
    shared::ui::Print(text);
  }
  return reported;
}

shared::Status Service::bootstrap(const shared::Context& ctx, const BootstrapOptions& options, const std::string& name,
                                  bool& already_ready) const {
  const chart::WorkflowOptions& installation = options.Installation;
  // True only when this run created the cluster. A cluster that was found or started, or a chosen
  // context, gives false and so leads to the listing below.
  auto fresh = arriveAtCluster(ctx, options, name);
  if (!fresh) return shared::Fail(fresh.error());
  auto kube_context =
      options.Target ? shared::Result<std::string>(options.Target->Context) : cluster::KubeContext(name);
  if (!kube_context) return shared::Fail(shared::Wrap("failed to create cluster", kube_context.error()));
  std::vector<chart::argocd::Application> listed;
  // A cluster this run created holds nothing an earlier run left.
  if (!*fresh) {
    // What an earlier run left: one listing of the applications, which
    // fails quietly (as an empty one) on a cluster without ArgoCD. It
    // belongs to the readiness phase only when it finds the environment
    // ready.
    auto apps = chart::argocd::NewManager(chart::NewExecutorFrom(installation.NewExecutor, false, false))
                    .ListApplications(ctx, *kube_context);
    // Must come before the listing is used: a cancelled run could otherwise pass for a cluster
    // without applications and go on to install. Any other listing error just leaves the list
    // empty.
    if (ctx.done()) return shared::Fail(shared::EndOf(ctx));
    if (apps) listed = std::move(*apps);
  }
  if (chart::argocd::Classify(listed).AllReady(listed.size())) {
    installation.Phases.EnterSinceLeave(SetupPhase::kReadiness);
    showReadyEnvironment(name, listed);
    // Set on this path alone, so the summary reports an environment as ready beforehand only when
    // nothing was installed.
    already_ready = true;
    return shared::Ok();
  }
  shared::ui::Println();
  shared::ui::Println();
  // One listed application is enough to resume, ready or not. With three listed and one unhealthy
  // the charts are upgraded and the wait polls at once; with none listed the usual initial delay
  // stays.
  if (auto installed = installChartWithMode(ctx, name, options, /*resume_wait=*/!listed.empty()); !installed) {
    return shared::Fail(shared::Wrap("failed to install charts", installed.error()));
  }
  return shared::Ok();
}

shared::Result<bool> Service::arriveAtCluster(const shared::Context& ctx, const BootstrapOptions& options,
                                              const std::string& name) const {
  // A chosen context is used as it is: nothing of k3d applies to it.
  if (options.Target) return false;
  const chart::WorkflowOptions& installation = options.Installation;
  // Tools is dereferenced here, so it has to be filled in beforehand; Execute does that through
  // ToolsFrom before it calls bootstrap.
  const cluster::BootstrapClusterOptions cluster_options{
      name, options.NonInteractive, installation.Tools->tools,
      chart::NewExecutorFrom(installation.NewExecutor, /*dry_run=*/false, options.Verbose), installation.Phases};
  auto arrived = cluster::CreateClusterWithPrerequisitesNonInteractive(ctx, cluster_options);
  if (!arrived) return shared::Fail(shared::Wrap("failed to create cluster", arrived.error()));
  // Every arrival other than kCreated counts as an existing cluster, which may hold applications
  // from an earlier run.
  return *arrived == cluster::ClusterArrival::kCreated;
}

shared::Status Service::installChartWithMode(const shared::Context& ctx, const std::string& cluster_name,
                                             const BootstrapOptions& options, bool resume_wait) const {
  chart::InstallationRequest req = chart::DefaultInstallationRequest();
  // A chosen context needs no cluster name: the installation gets the target.
  if (!options.Target) req.Args = {cluster_name};
  req.Verbose = options.Verbose;
  req.DeploymentMode = options.DeploymentMode;
  req.NonInteractive = options.NonInteractive;
  // A copy, so that the target and the shorter delay apply to this installation only. It still
  // carries the run's executors, tools and phase marks.
  chart::WorkflowOptions workflow = options.Installation;
  workflow.Target = options.Target;
  if (resume_wait) {
    // The applications were created by an earlier run: there is nothing to
    // give app-of-apps time for before the first look.
    workflow.WaitTimings.InitialDelay = shared::Duration::zero();
    shared::ui::Info("An earlier bootstrap installed the charts: upgrading them and resuming the readiness wait");
  }
  return chart::InstallChartsWithConfigContext(ctx, req, std::move(workflow));
}

void Service::showReadyEnvironment(const std::string& cluster_name,
                                   const std::vector<chart::argocd::Application>& apps) const {
  // The first row is the heading, which PrintTable is told through has_header; one row per
  // application follows. Names and states come from the cluster, so each goes through ForCell
  // before it reaches the terminal.
  shared::ui::TableRows rows{{"APPLICATION", "HEALTH", "SYNC"}};
  for (const auto& app : apps) {
    rows.push_back(
        {shared::text::ForCell(app.Name), shared::text::ForCell(app.Health), shared::text::ForCell(app.Sync)});
  }
  shared::ui::Println();
  shared::ui::PrintTable(rows, /*has_header=*/true);
  // Reached only after the whole list was found ready, so its size is also the number of ready
  // applications.
  shared::ui::Success(fmt::format(
      "Cluster '{}' is already bootstrapped: all {} ArgoCD applications are Healthy and Synced, nothing to install",
      shared::text::ForCell(cluster_name), apps.size()));
  shared::ui::Info(
      fmt::format("To change its configuration, run: nimbrel chart install {}", shared::text::ForCell(cluster_name)));
}

}  // namespace nimbrel::bootstrap
