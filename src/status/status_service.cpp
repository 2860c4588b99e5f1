/*
 * Takes one reading of the environment and gathers it in a StatusView. ReadStatus sets all queries
 * going first and only then collects their results one by one, so no result may be waited for
 * before the last query has started. A failed query fills the error field of its own part and the
 * others carry on. Only an ended context makes the whole reading fail.
 */
#include "status/status_service.h"

#include <algorithm>
#include <future>
#include <system_error>

#include "chart/models/chart_install_config.h"
#include "chart/providers/argocd/application_reading.h"
#include "chart/providers/argocd/kubectl_queries.h"
#include "kube/cluster_facts.h"
#include "shared/files/read_file.h"

namespace nimbrel::status {
namespace {

namespace fs = std::filesystem;
using chart::argocd::StatusQuery;
using shared::exec::StartedCommand;

// Returns as soon as helm is started; the caller gets the result from Finish(). The flag is chosen
// per call: the release list passes false, the release's values pass true.
std::unique_ptr<StartedCommand> StartHelm(const shared::Context& ctx, shared::exec::CommandExecutor& executor,
                                          std::vector<std::string> args, bool secret_output) {
  auto options = StatusQuery("helm", std::move(args));
  // A release's values hold its tokens: the run log keeps none of them.
  options.SecretOutput = secret_output;
  return executor.Start(ctx, options);
}

}  // namespace

// all_of is true for an empty list, so the emptiness test is needed: a cluster that lists no
// applications yet does not count as ready.
bool StatusView::AllApplicationsReady() const {
  return ApplicationsError.empty() && !Applications.empty() &&
         std::all_of(Applications.begin(), Applications.end(), [](const auto& a) { return a.IsReady(); });
}

// Looks at one directory level only. A directory that cannot be opened gives an empty string, and
// an entry whose time cannot be read, such as a log removed meanwhile, is skipped.
std::string LastRunLog(const std::string& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return {};
  fs::path newest;
  fs::file_time_type newest_time{};
  for (const auto& entry : it) {
    if (entry.path().extension() != ".log" || !entry.is_regular_file(ec)) continue;
    const auto when = entry.last_write_time(ec);
    if (ec) continue;
    // The first candidate is taken because newest is still empty. On equal times the greater path
    // wins, so a.log and b.log written at the same instant give b.log whatever order the directory
    // lists them in.
    if (newest.empty() || when > newest_time || (when == newest_time && entry.path() > newest)) {
      newest = entry.path();
      newest_time = when;
    }
  }
  return newest.string();
}

shared::Result<StatusView> ReadStatus(const shared::Context& ctx, const StatusOptions& options) {
  StatusView view;
  view.Target = options.Target;
  view.LogDirectory = options.LogDirectory;
  // The executor must be set: it is used here without a test.
  auto& executor = *options.Executor;
  const std::string& kube_context = options.Target.Context;
  const chart::argocd::KubectlQueries queries(kube_context);
  const std::string ns(chart::kArgoCDNamespace);

  std::error_code ec;
  // With the error code passed in, a path that cannot be examined counts as no file instead of
  // throwing. Without a file view.ValuesFile stays empty, which the JSON and the terminal output
  // both take as "no drift part".
  const bool compare = !options.ValuesFile.empty() && fs::is_regular_file(options.ValuesFile, ec);

  // Every query at once: the slowest one, not their sum, is the wait.
  auto cluster = options.ReadCluster ? std::async(std::launch::async, options.ReadCluster)
                                     : std::future<shared::Result<cluster::ClusterInfo>>();
  auto version_query = kube::ServerVersionQuery(kube_context);
  version_query.Limit = shared::exec::TimeLimit::kQuick;  // one limit for every question of the screen
  auto version = executor.Start(ctx, version_query);
  chart::argocd::ApplicationReading applications(executor, ctx, queries);
  // Each release's latest revision in the states a run can leave it in.
  auto releases = StartHelm(
      ctx, executor,
      {"list", "--deployed", "--failed", "--pending", "-n", ns, "-o", "json", "--kube-context", kube_context}, false);
  // Stays null when there is nothing to compare, and the test further down relies on that.
  std::unique_ptr<StartedCommand> values;
  if (compare) {
    values = StartHelm(ctx, executor,
                       {"get", "values", std::string(chart::kAppOfAppsRelease), "-n", ns, "-o", "json",
                        "--kube-context", kube_context},
                       true);
  }

  // kubectl prints the client's version even when the server does not answer.
  auto version_run = version->Finish();
  // The output is parsed whatever the exit status, and the error below depends on whether a server
  // version was found, not on the exit code alone.
  if (auto server = kube::ParseServerVersion(version_run.result.Stdout.view())) view.ServerVersion = std::move(*server);
  if (view.ServerVersion.empty()) {
    view.ServerVersionError = version_run.ok() ? "kubectl printed no server version"
                                               : kube::NoServerAnswer(kube_context, version_run).message();
  }

  auto apps = applications.Finish();
  if (apps) {
    view.Applications = std::move(*apps);
  } else {
    view.ApplicationsError = apps.error().message();
  }

  auto release_run = releases->Finish();
  // A failed helm run and output that is no release list both end up in ReleasesError, and
  // Releases then stays empty.
  if (!release_run.ok()) {
    view.ReleasesError = release_run.status.error().message();
  } else {
    auto read =
        ReadReleases(release_run.result.Stdout.view(),
                     {std::string(chart::kArgoCDRelease), std::string(chart::kAppOfAppsRelease)}, ns, kube_context);
    if (read) {
      view.Releases = std::move(*read);
    } else {
      view.ReleasesError = read.error().message();
    }
  }

  if (values) {
    // Set before the outcome is known, so that a failed comparison still shows its part, with the
    // error in it. The first failure is the one reported: helm, then the file, then the
    // comparison.
    view.ValuesFile = options.ValuesFile.string();
    auto values_run = values->Finish();
    auto file = shared::files::ReadFile(options.ValuesFile.string());
    if (!values_run.ok()) {
      view.DriftError = values_run.status.error().message();
    } else if (!file) {
      view.DriftError = file.error().message();
    } else if (auto drift = CompareValues(values_run.result.Stdout.view(), *file)) {
      view.Drift = std::move(*drift);
    } else {
      view.DriftError = drift.error().message();
    }
  }

  // Without ReadCluster the future is an empty one, and get() on that is undefined behaviour. On a
  // valid one get() waits for the reading and may be called just once.
  if (cluster.valid()) {
    if (auto info = cluster.get()) {
      view.Cluster = std::move(*info);
    } else {
      view.ClusterError = info.error().message();
    }
  }
  view.LastLog = LastRunLog(options.LogDirectory);
  // Taken after the results are in, so ages shown from this view run up to the end of the reading.
  view.ReadAt = std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
  // Queries cut short by an interruption read as failures: the run ends as
  // its context did instead.
  if (ctx.done()) return shared::Fail(shared::EndOf(ctx));
  return view;
}

}  // namespace nimbrel::status
