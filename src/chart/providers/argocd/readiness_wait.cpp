#include "chart/providers/argocd/readiness_wait.h"

#include <algorithm>

#include <fmt/format.h>

#include "chart/providers/argocd/application_listing.h"
#include "chart/providers/argocd/progress_display.h"
#include "cluster/models/cluster_name.h"
#include "shared/error/outcome.h"
#include "shared/text/go_format.h"
#include "shared/text/strings.h"
#include "shared/ui/terminal.h"

namespace nimbrel::chart::argocd {
namespace {

using shared::Context;
using shared::Error;
using shared::Fail;
using shared::Status;
namespace ui = shared::ui;

constexpr long kProgressPeriodSeconds = 10;
constexpr long kStuckAfterSeconds = 420;
constexpr long kStuckPeriodSeconds = 300;
constexpr size_t kRecentlyCompletedMax = 5;

// True when the context's deadline is closer than `margin`.
bool DeadlineWithin(const Context& ctx, shared::Duration margin) {
  const auto deadline = ctx.deadline();
  return deadline && *deadline - shared::Clock::now() < margin;
}

// "<prefix>: context canceled" as the user's interruption, or
// "<prefix>: context deadline exceeded" as a plain failure.
Error Ended(std::string_view prefix, const Context& ctx) {
  const Error cause = ctx.err().value_or(shared::ContextCanceled());
  std::string message = fmt::format("{}: {}", prefix, cause.message());
  if (shared::is(cause, shared::DeadlineExceeded())) return Error::Wrapping(std::move(message), cause);
  return Error::Typed(shared::ErrInterrupted{}, std::move(message), cause);
}

std::string Elapsed(shared::Duration elapsed) {
  return shared::text::go_duration(std::chrono::round<std::chrono::seconds>(elapsed));
}

// How long to sleep from now so as to wake on the first tick at or after
// `ahead`: whole ticks, at least one. Ticks on which nothing can be due are
// slept through: each wake-up costs CPU (on a busy VM, 100 wake-ups a second
// alone take more than half a percent of a core), and the sleep still ends
// at once when the context does, so an interruption is noticed as promptly.
shared::Duration WholeTicks(shared::Duration ahead, shared::Duration tick) {
  if (tick <= shared::Duration::zero()) return std::max(ahead, shared::Duration::zero());
  const auto ticks = ahead <= tick ? 1 : (ahead + tick - shared::Duration(1)) / tick;
  return tick * ticks;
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
  auto kube_context = cluster::KubeContext(config.ClusterName);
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
  return poll(wait_ctx, queries, config.Verbose, display);
}

Status Manager::poll(const Context& ctx, const KubectlQueries& queries, bool verbose, ProgressDisplay& display) {
  // A manager built without a clock runs on the real one.
  const WaitClock clock = clock_.Now && clock_.Sleep ? clock_ : RealWaitClock();
  const WaitTimings& timings = timings_;

  const auto delay_end = clock.Now() + timings.InitialDelay;
  while (clock.Now() < delay_end) {
    if (!clock.Sleep(ctx, WholeTicks(delay_end - clock.Now(), timings.Tick))) {
      return Fail(Ended("operation cancelled", ctx));
    }
  }

  const auto start = clock.Now();
  auto last_check = start;
  // The estimate only feeds the verbose debug lines; without them it would
  // cost up to eight kubectl runs for nothing.
  if (verbose) getTotalExpectedApplications(ctx, queries, /*verbose=*/true);
  size_t max_seen = 0;

  // The first tick past the limit ends the wait.
  const auto limit_passed = start + timings.Timeout + shared::Duration(1);

  while (true) {
    const auto due = std::min(last_check + timings.PollInterval, limit_passed);
    if (!clock.Sleep(ctx, WholeTicks(due - clock.Now(), timings.Tick))) return Fail(Ended("operation cancelled", ctx));
    const auto now = clock.Now();
    if (now - start > timings.Timeout) {
      const std::string limit = shared::text::go_duration(timings.Timeout);
      display.Fail(fmt::format("Timeout after {}", limit));
      return Fail(fmt::format("timeout waiting for ArgoCD applications after {}", limit));
    }
    if (now - last_check < timings.PollInterval) continue;
    last_check = now;

    const std::vector<Application> apps = parseApplications(ctx, queries, verbose);
    // A listing cut short by the cancellation is no empty listing.
    if (ctx.done()) return Fail(Ended("operation cancelled", ctx));
    const size_t listed = apps.size();
    if (listed > max_seen) {
      max_seen = listed;
      if (verbose) ui::Info(fmt::format("Detected {} ArgoCD applications to synchronize\n", listed));
    }
    const Readiness readiness = Classify(apps);

    if (verbose && listed > 0) {
      const auto elapsed = clock.Now() - start;
      const double percent = static_cast<double>(readiness.Ready) / static_cast<double>(listed) * 100.0;
      display.SetText(fmt::format("{} {}/{} ready ({:.0f}%) [{}]", kInstallingText, readiness.Ready, listed, percent,
                                  Elapsed(elapsed)));
      const long seconds = static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
      if (seconds % kProgressPeriodSeconds == 0) {
        ui::Info(fmt::format("ArgoCD Sync Progress: {}/{} applications ready ({} elapsed)\n", readiness.Ready, listed,
                             Elapsed(elapsed)));
        if (!readiness.NotReadyApps.empty()) {
          ui::Info(StillWaitingLine(readiness.NotReadyApps));
          if (seconds > kStuckAfterSeconds && seconds % kStuckPeriodSeconds == 0) {
            printStuckDiagnostics(ctx, queries, apps);
          }
        }
        if (!readiness.HealthyApps.empty() && readiness.HealthyApps.size() <= kRecentlyCompletedMax) {
          ui::Debug(fmt::format("  Recently completed: {}\n", BracketList(readiness.HealthyApps)));
        }
      }
    }

    if (readiness.AllReady(listed)) {
      display.Stop();
      ui::Success("All ArgoCD applications installed");
      return shared::Ok();
    }
  }
}

std::vector<Application> Manager::parseApplications(const Context& ctx, const KubectlQueries& queries, bool verbose) {
  auto run = executor_->Query(ctx, "kubectl", queries.ListApplications());
  if (!run.ok()) {
    if (verbose) ui::Warning(fmt::format("kubectl jsonpath failed: {}\n", run.status.error().message()));
    return {};
  }
  return ParseApplicationListing(run.result.Stdout);
}

std::string Manager::query(const Context& ctx, const std::vector<std::string>& args, bool need_success) {
  auto run = executor_->Query(ctx, "kubectl", args);
  if (need_success && !run.ok()) return {};
  return std::move(run.result.Stdout);
}

}  // namespace nimbrel::chart::argocd
