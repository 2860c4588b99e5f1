#pragma once
// The readiness wait: after the app-of-apps chart is installed, follow the
// ArgoCD applications until every listed one is Healthy and Synced, with
// progress, diagnostics for stuck applications, a one-hour limit, and a
// prompt stop when the context ends.
//
// The caller's context is the one the process-wide signal watcher cancels:
// a cancellation (Ctrl+C, SIGTERM, SIGHUP) ends the wait with an
// ErrInterrupted outcome; a passed deadline ends it with a plain error.

#include <memory>
#include <string>
#include <vector>

#include "chart/models/chart_install_config.h"
#include "chart/providers/argocd/application.h"
#include "chart/providers/argocd/kubectl_queries.h"
#include "chart/providers/argocd/readiness_wait_timings.h"
#include "shared/error/error.h"
#include "shared/exec/command_executor.h"

namespace nimbrel::chart::argocd {

class ProgressDisplay;
struct Readiness;

// The readiness manager. The ArgoCD service reaches it directly.
class Manager {
 public:
  // `executor` should be a quiet one that never runs in dry-run mode: the
  // polling is not the user's business even in verbose mode. `timings` and
  // `clock` are the wait's time scale.
  explicit Manager(std::shared_ptr<shared::exec::CommandExecutor> executor, WaitTimings timings = {},
                   WaitClock clock = RealWaitClock())
      : executor_(std::move(executor)), timings_(timings), clock_(std::move(clock)) {}

  // Reads the kube context (KubeContextOf, validated before use), DryRun (skip the wait altogether), Verbose
  // (progress blocks, estimate and stuck diagnostics) and Silent or
  // NonInteractive (one info line instead of a spinner).
  shared::Status WaitForApplications(const shared::Context& ctx, const ChartInstallConfig& config);

  // One listing of the applications on `kube_context` as the wait sees
  // them, without waiting: empty when kubectl fails (no ArgoCD yet) or
  // lists nothing.
  shared::Result<std::vector<Application>> ListApplications(const shared::Context& ctx,
                                                            const std::string& kube_context);

 private:
  // `latest` receives every listing as it comes.
  shared::Status poll(const shared::Context& ctx, const KubectlQueries& queries, bool verbose,
                      ProgressDisplay& display, std::vector<Application>& latest);
  // After a wait that ended without success: the applications that are not
  // ready, with their reasons when the context still lets them be read,
  // else as the last listing showed them.
  void showNotReady(const shared::Context& ctx, const KubectlQueries& queries,
                    const std::vector<Application>& latest);
  // The verbose progress block on the latest listing, with the stuck
  // diagnostics when they are due.
  void printProgress(const shared::Context& ctx, const KubectlQueries& queries, const std::vector<Application>& apps,
                     const Readiness& readiness, shared::Duration elapsed, bool stuck_due);
  // A failed listing is an empty one (warned about in verbose mode).
  std::vector<Application> parseApplications(const shared::Context& ctx, const KubectlQueries& queries, bool verbose);
  // How many applications app-of-apps will create; 0 when nothing tells.
  int getTotalExpectedApplications(const shared::Context& ctx, const KubectlQueries& queries, bool verbose);
  // Namespace, problem pods, their state, events and logs for every listed
  // application that is neither Healthy nor Missing.
  void printStuckDiagnostics(const shared::Context& ctx, const KubectlQueries& queries,
                             const std::vector<Application>& apps);
  // Stdout of a read-only kubectl query, or nothing when it failed or printed nothing.
  std::string query(const shared::Context& ctx, const std::vector<std::string>& args, bool need_success = true);
  // A read-only query of the wait; output beyond a generous size fails it
  // rather than fill the memory.
  static shared::exec::ExecuteOptions queryOptions(std::vector<std::string> args, std::string program = "kubectl");

  std::shared_ptr<shared::exec::CommandExecutor> executor_;
  WaitTimings timings_;
  WaitClock clock_;
};

Manager NewManager(std::shared_ptr<shared::exec::CommandExecutor> executor, WaitTimings timings = {},
                   WaitClock clock = RealWaitClock());

}  // namespace nimbrel::chart::argocd
