#include "bootstrap/bootstrap_service.h"

#include <memory>

#include <fmt/format.h>

#include "bootstrap/bootstrap_summary.h"
#include "chart/providers/argocd/application_listing.h"
#include "chart/providers/argocd/readiness_wait.h"
#include "chart/services/chart_service.h"
#include "cluster/cluster_service.h"
#include "cluster/models/cluster_config.h"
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
  const std::string name = trimmed.empty() ? std::string(cluster::kDefaultClusterName) : trimmed;
  auto timer = std::make_shared<shared::report::PhaseTimer>();
  bool already_ready = false;
  const shared::Status outcome = bootstrap(ctx, options, name, shared::report::PhaseMarks(timer), already_ready);
  const shared::Status reported = shared::report::HandleGlobalError(outcome, options.Verbose);

  const BootstrapSummary summary{name, EndOf(outcome), already_ready, timer->Figures()};
  const std::string text = SummaryText(summary);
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
                                  const shared::report::PhaseMarks& phases, bool& already_ready) const {
  if (auto created = cluster::CreateClusterWithPrerequisitesNonInteractive(ctx, name, options.Verbose,
                                                                           options.NonInteractive, phases);
      !created) {
    return shared::Fail(shared::Wrap("failed to create cluster", created.error()));
  }
  // What an earlier run left: one listing of the applications, which fails
  // quietly (as an empty one) on a cluster without ArgoCD. It belongs to
  // the readiness phase only when it finds the environment ready.
  phases.Leave();
  auto apps =
      chart::argocd::NewManager(chart::NewExecutorFrom(options.NewExecutor, false, false)).ListApplications(ctx, name);
  if (auto cancelled = shared::InterruptionOf(ctx)) return shared::Fail(*cancelled);
  const std::vector<chart::argocd::Application> listed =
      apps ? std::move(*apps) : std::vector<chart::argocd::Application>{};
  if (chart::argocd::Classify(listed).AllReady(listed.size())) {
    phases.EnterSinceLeave(SetupPhase::kReadiness);
    showReadyEnvironment(name, listed);
    already_ready = true;
    return shared::Ok();
  }
  shared::ui::Println();
  shared::ui::Println();
  if (auto installed = installChartWithMode(ctx, name, options, phases, /*resume_wait=*/!listed.empty()); !installed) {
    return shared::Fail(shared::Wrap("failed to install charts", installed.error()));
  }
  return shared::Ok();
}

shared::Status Service::installChartWithMode(const shared::Context& ctx, const std::string& cluster_name,
                                             const BootstrapOptions& options, const shared::report::PhaseMarks& phases,
                                             bool resume_wait) const {
  chart::InstallationRequest req = chart::DefaultInstallationRequest();
  req.Args = {cluster_name};
  req.Verbose = options.Verbose;
  req.DeploymentMode = options.DeploymentMode;
  req.NonInteractive = options.NonInteractive;
  chart::WorkflowOptions workflow;
  workflow.NewExecutor = options.NewExecutor;
  workflow.WaitTimings = options.WaitTimings;
  workflow.Phases = phases;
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
  shared::ui::TableRows rows{{"APPLICATION", "HEALTH", "SYNC"}};
  for (const auto& app : apps) {
    rows.push_back(
        {shared::text::ForCell(app.Name), shared::text::ForCell(app.Health), shared::text::ForCell(app.Sync)});
  }
  shared::ui::Println();
  shared::ui::PrintTable(rows, /*has_header=*/true);
  shared::ui::Success(fmt::format(
      "Cluster '{}' is already bootstrapped: all {} ArgoCD applications are Healthy and Synced, nothing to install",
      shared::text::ForCell(cluster_name), apps.size()));
  shared::ui::Info(
      fmt::format("To change its configuration, run: nimbrel chart install {}", shared::text::ForCell(cluster_name)));
}

}  // namespace nimbrel::bootstrap
