#include "chart/providers/argocd/readiness_wait.h"

#include <algorithm>

#include <fmt/format.h>

#include "chart/providers/argocd/application_listing.h"
#include "chart/providers/argocd/application_reading.h"
#include "chart/providers/argocd/application_table.h"
#include "chart/providers/argocd/progress_display.h"
#include "kube/target.h"
#include "shared/error/outcome.h"
#include "shared/text/go_format.h"
#include "shared/text/strings.h"
#include "shared/ui/terminal.h"
#include "shared/ui/width.h"

namespace nimbrel::chart::argocd {
namespace {

using shared::Context;
using shared::Error;
using shared::Fail;
using shared::Status;
namespace ui = shared::ui;

constexpr shared::Duration kProgressPeriod = std::chrono::seconds(10);
// Stuck diagnostics come at every multiple of their period past the threshold.
constexpr shared::Duration kStuckAfter = std::chrono::seconds(420);
constexpr shared::Duration kStuckPeriod = std::chrono::seconds(300);
constexpr size_t kOutputLimit = size_t{64} << 20;  // far beyond any real listing, log or status
using TimePoint = shared::Clock::time_point;

// True when the context's deadline is closer than `margin`.
bool DeadlineWithin(const Context& ctx, shared::Duration margin) {
  const auto deadline = ctx.deadline();
  return deadline && *deadline - shared::Clock::now() < margin;
}

// "<prefix>: context canceled" or "<prefix>: context deadline exceeded",
// ending as the context did.
Error Ended(std::string_view prefix, const Context& ctx) {
  const Error cause = shared::EndOf(ctx);
  return Error::Wrapping(fmt::format("{}: {}", prefix, cause.message()), cause);
}

std::string Elapsed(shared::Duration elapsed) {
  return shared::text::go_duration(std::chrono::round<std::chrono::seconds>(elapsed));
}

// Due times start + k × period from `first` on. Each is fixed from the start
// of polling, so neither a slow kubectl run nor a late wake-up moves the ones
// after it; those missed while busy are dropped rather than caught up.
class DueTimes {
 public:
  DueTimes(TimePoint start, shared::Duration first, shared::Duration period)
      : start_(start), period_(std::max(period, shared::Duration(1))), next_(start + first) {}
  [[nodiscard]] TimePoint Next() const { return next_; }
  [[nodiscard]] bool Due(TimePoint now) const { return now >= next_; }
  // On to the first due time after `now`.
  void Pass(TimePoint now) {
    if (now >= next_) next_ = start_ + ((now - start_) / period_ + 1) * period_;
  }

 private:
  TimePoint start_;
  shared::Duration period_;
  TimePoint next_;
};

// Sleeps on the wait's clock until `until`; false when the context ended first.
bool SleepUntil(const WaitClock& clock, const Context& ctx, TimePoint until) {
  for (auto now = clock.Now(); now < until; now = clock.Now()) {
    if (!clock.Sleep(ctx, until - now)) return false;
  }
  return !ctx.done();
}

}  // namespace

WaitClock RealWaitClock() {
  return WaitClock{[] { return shared::Clock::now(); },
                   [](const Context& ctx, shared::Duration d) { return ctx.WaitFor(d); }};
}

Manager NewManager(std::shared_ptr<shared::exec::CommandExecutor> executor, WaitTimings timings, WaitClock clock) {
  return Manager(std::move(executor), timings, std::move(clock));
}

Status Manager::WaitForApplications(const Context& ctx, const ChartInstallConfig& config) {
  if (config.DryRun) return shared::Ok();
  if (ctx.done()) return Fail(Ended("operation already cancelled", ctx));
  if (DeadlineWithin(ctx, timings_.FirstDeadlineMargin)) return shared::Ok();
  auto kube_context = KubeContextOf(config);
  if (!kube_context) return Fail(kube_context.error());
  const KubectlQueries queries(*kube_context);

  // Released on every way out; cancelling it also ends the spinner worker.
  auto [wait_ctx, cancel_wait] = shared::WithCancel(ctx);
  if (DeadlineWithin(ctx, timings_.SecondDeadlineMargin)) return shared::Ok();
  // A context that ended since the first check: a user's interruption must
  // not pass for a finished wait.
  if (wait_ctx.done()) {
    if (shared::is(*wait_ctx.err(), shared::DeadlineExceeded())) return shared::Ok();
    return Fail(Ended("operation cancelled", wait_ctx));
  }

  if (config.Verbose) {
    ui::Info("Starting ArgoCD application synchronization...");
    ui::Debug("  - Waiting for applications to be created by app-of-apps");
    ui::Debug("  - Each application must reach Healthy + Synced status");
    ui::Debug("  - Progress updates every 10 seconds in verbose mode");
  }
  // Without a terminal dialogue there is nobody to watch a spinner.
  ProgressDisplay display(wait_ctx, config.Silent || config.NonInteractive);
  std::vector<Application> latest;
  auto waited = poll(wait_ctx, queries, config.Verbose, display, latest);
  if (!waited) {
    display.Stop();
    showNotReady(ctx, queries, latest);
  }
  return waited;
}

shared::Result<std::vector<Application>> Manager::ListApplications(const Context& ctx,
                                                                   const std::string& kube_context) {
  if (auto valid = kube::ValidateContextName(kube_context); !valid) return Fail(valid.error());
  return parseApplications(ctx, KubectlQueries(kube_context), /*verbose=*/false);
}

Status Manager::poll(const Context& ctx, const KubectlQueries& queries, bool verbose, ProgressDisplay& display,
                     std::vector<Application>& latest) {
  // A manager built without a clock runs on the real one.
  const WaitClock clock = clock_.Now && clock_.Sleep ? clock_ : RealWaitClock();
  const WaitTimings& timings = timings_;

  if (!SleepUntil(clock, ctx, clock.Now() + timings.InitialDelay)) return Fail(Ended("operation cancelled", ctx));

  const auto start = clock.Now();
  // The estimate only feeds the verbose debug lines; without them it would
  // cost up to eight kubectl runs for nothing.
  if (verbose) getTotalExpectedApplications(ctx, queries, /*verbose=*/true);

  DueTimes listings(start, timings.PollInterval, timings.PollInterval);
  DueTimes progress(start, kProgressPeriod, kProgressPeriod);
  DueTimes stuck(start, (kStuckAfter / kStuckPeriod + 1) * kStuckPeriod, kStuckPeriod);
  // The first tick past the limit ends the wait.
  const auto limit_passed = start + timings.Timeout + std::max(timings.Tick, shared::Duration(1));
  std::vector<Application>& apps = latest;
  Readiness readiness;
  size_t max_seen = 0;

  while (true) {
    auto wake = std::min(listings.Next(), limit_passed);
    if (verbose) wake = std::min(wake, progress.Next());
    if (!SleepUntil(clock, ctx, wake)) return Fail(Ended("operation cancelled", ctx));
    auto now = clock.Now();
    if (now - start > timings.Timeout) {
      const std::string limit = shared::text::go_duration(timings.Timeout);
      display.Fail(fmt::format("Timeout after {}", limit));
      return Fail(fmt::format("timeout waiting for ArgoCD applications after {}", limit));
    }

    // The progress block comes on time with the latest listing rather than
    // after the next one, which may be slow; the stuck diagnostics come
    // within it.
    if (verbose && progress.Due(now)) {
      const bool stuck_due = stuck.Due(now);
      progress.Pass(now);
      stuck.Pass(now);
      if (!apps.empty()) printProgress(ctx, queries, apps, readiness, now - start, stuck_due);
      now = clock.Now();
    }

    if (listings.Due(now)) {
      apps = parseApplications(ctx, queries, verbose);
      // A listing cut short by the cancellation is no empty listing.
      if (ctx.done()) return Fail(Ended("operation cancelled", ctx));
      now = clock.Now();
      listings.Pass(now);
      if (apps.size() > max_seen) {
        max_seen = apps.size();
        if (verbose) ui::Info(fmt::format("Detected {} ArgoCD applications to synchronize\n", max_seen));
      }
      readiness = Classify(apps);
      if (verbose && !apps.empty()) {
        const double percent = static_cast<double>(readiness.Ready) / static_cast<double>(apps.size()) * 100.0;
        display.SetText(fmt::format("{} {}/{} ready ({:.0f}%) [{}]", kInstallingText, readiness.Ready, apps.size(),
                                    percent, Elapsed(now - start)));
      }
      if (readiness.AllReady(apps.size())) {
        display.Stop();
        ui::Success("All ArgoCD applications installed");
        return shared::Ok();
      }
    }
  }
}

void Manager::showNotReady(const Context& ctx, const KubectlQueries& queries,
                           const std::vector<Application>& latest) {
  std::vector<ApplicationState> states;
  bool with_reasons = false;
  // An interrupted wait runs nothing more: the last listing is all there is.
  if (!ctx.done()) {
    if (auto read = ApplicationReading(*executor_, ctx, queries).Finish()) {
      states = NotReady(*read);
      with_reasons = true;
    }
  }
  if (!with_reasons) {
    for (const auto& app : latest) {
      if (!app.IsReady()) states.push_back({app.Name, app.Health, app.Sync, {}, {}, {}, {}, {}, {}, {}, 0});
    }
  }
  if (states.empty()) return;
  const size_t columns = ui::OutputColumns();
  const auto now = std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
  ui::Println();
  ui::Warning(fmt::format("ArgoCD applications not ready ({}):", states.size()));
  for (const auto& line : ApplicationRows(states, now, columns)) ui::Println(line);
  if (with_reasons) {
    ui::Println();
    for (const auto& line : NotReadyReasons(states, now, columns)) ui::Println(line);
  }
  ui::Println();
}

void Manager::printProgress(const Context& ctx, const KubectlQueries& queries, const std::vector<Application>& apps,
                            const Readiness& readiness, shared::Duration elapsed, bool stuck_due) {
  ui::Info(fmt::format("ArgoCD Sync Progress: {}/{} applications ready ({} elapsed)\n", readiness.Ready, apps.size(),
                       Elapsed(elapsed)));
  if (readiness.NotReadyCount > 0) {
    ui::Info(StillWaitingLine(readiness));
    if (stuck_due) printStuckDiagnostics(ctx, queries, apps);
  }
  if (readiness.HealthyCount > 0 && readiness.HealthyCount <= kRecentlyCompletedMax) {
    ui::Debug(fmt::format("  Recently completed: {}\n", BracketList(readiness.HealthyApps)));
  }
}

std::vector<Application> Manager::parseApplications(const Context& ctx, const KubectlQueries& queries, bool verbose) {
  auto run = executor_->ExecuteWithOptions(ctx, queryOptions(queries.ListApplications()));
  if (!run.ok()) {
    if (verbose) ui::Warning(fmt::format("kubectl jsonpath failed: {}\n", run.status.error().message()));
    return {};
  }
  const std::string_view listing = run.result.Stdout;
  if (static_cast<size_t>(std::count(listing.begin(), listing.end(), '\n')) > kMaxListedApplications) {
    if (verbose) {
      ui::Warning(fmt::format("kubectl listed more than {} applications: listing ignored\n", kMaxListedApplications));
    }
    return {};
  }
  return ParseApplicationListing(listing);
}

shared::exec::ExecuteOptions Manager::queryOptions(std::vector<std::string> args, std::string program) {
  auto options = shared::exec::QueryOptions(std::move(program), std::move(args), shared::exec::TimeLimit::kCluster);
  options.OutputLimit = kOutputLimit;
  return options;
}

std::string Manager::query(const Context& ctx, const std::vector<std::string>& args, bool need_success) {
  auto run = executor_->ExecuteWithOptions(ctx, queryOptions(args));
  if (need_success && !run.ok()) return {};
  return std::string(run.result.Stdout.view());
}

}  // namespace nimbrel::chart::argocd
