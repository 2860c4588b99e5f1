#include "dev/services/scaffold/scaffold_service.h"

#include <csignal>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "cluster/models/cluster_name.h"
#include "cluster/ui/selector.h"
#include "dev/models/dev_errors.h"
#include "dev/models/names.h"
#include "dev/services/scaffold/dev_chart_provider.h"
#include "shared/context/context.h"
#include "shared/context/signals.h"
#include "shared/error/outcome.h"
#include "shared/text/sanitize.h"
#include "shared/ui/terminal.h"

namespace nimbrel::dev::scaffold {
namespace {

namespace tui = shared::ui;

// How a failed run ended ("exit status 1", "signal: killed", why it could
// not start), without the command line around it.
std::string endingOf(const shared::Error& err) {
  return err.cause() != nullptr ? err.cause()->message() : err.message();
}

// Skaffold stopped by Ctrl+C: killed by SIGINT, or ended with the status a
// shell gives that (128 + SIGINT), which is what Skaffold exits with when it
// catches the interrupt itself. The signal may have reached Skaffold alone.
bool stoppedByInterrupt(const shared::Error& err) {
  using How = shared::exec::ErrCommandFailed::Ending;
  const auto* failed = shared::kind_of<shared::exec::ErrCommandFailed>(err);
  if (failed == nullptr) return false;
  return (failed->How == How::kSignal && failed->Signal == SIGINT) ||
         (failed->How == How::kExitStatus && failed->ExitCode == 128 + SIGINT);
}

shared::Status interruptedIfCancelled(const shared::Context& ctx, shared::Status otherwise) {
  if (shared::WasInterrupted(ctx)) return shared::Fail(shared::EndOf(ctx));
  return otherwise;
}

}  // namespace

Service::Service(ScaffoldOptions options) : options_(std::move(options)) {
  if (!options_.PickService) {
    options_.PickService = [verbose = options_.Verbose] {
      ui::SkaffoldUIOptions discovery;
      discovery.Verbose = verbose;
      return ui::NewSkaffoldUI(discovery).DiscoverAndSelectService();
    };
  }
}

shared::Result<ui::ServiceSelection> Service::showSkaffoldConfigInfoAndSelectService() const {
  auto selection = options_.PickService();
  // The discovery has explained already why there is nothing to choose.
  if (!selection && shared::is(selection.error(), ui::ErrNoSkaffoldFiles())) {
    return shared::Fail(shared::Reported(1, selection.error()));
  }
  return selection;
}

shared::Result<std::string> Service::getClusterName(const std::vector<std::string>& args) const {
  if (options_.Target) return options_.Target->DisplayName();
  if (!args.empty()) return args.front();
  if (options_.Clusters == nullptr) return shared::Fail("no cluster named and no cluster list to choose from");
  // No cluster to develop against: a failure for scripts, after the picker's message.
  return cluster::ui::NewSelector("scaffold").PickCluster(*options_.Clusters, {}, options_.Verbose);
}

std::string Service::determineNamespace(const shared::Context& ctx, const ui::ServiceSelection& selection,
                                        const ScaffoldFlags& flags, const std::string& cluster_name) const {
  if (!flags.Namespace.empty()) return flags.Namespace;
  kubectl::ProviderOptions provider;
  provider.Verbose = options_.Verbose;
  provider.ClusterName = cluster_name;
  provider.Target = options_.Target;
  return kubectl::NewProvider(options_.Executor, provider)->FindResourceNamespace(ctx, selection.ServiceName);
}

std::vector<std::string> Service::skaffoldArguments(const std::string& namespace_name,
                                                    const std::string& kube_context) const {
  std::vector<std::string> args = {"dev", "--cache-artifacts=false", "-n", namespace_name};
  if (!kube_context.empty()) {
    args.emplace_back("--kube-context");
    args.push_back(kube_context);
  }
  if (options_.Verbose) {
    args.emplace_back("--verbosity");
    args.emplace_back("info");
  }
  return args;
}

shared::Status Service::runSkaffoldDev(const shared::Context& ctx, const ui::ServiceSelection& selection,
                                       const ScaffoldFlags& flags, const std::string& cluster_name) {
  const std::string namespace_name = determineNamespace(ctx, selection, flags, cluster_name);
  if (shared::WasInterrupted(ctx)) return shared::Fail(shared::EndOf(ctx));
  // Names go into skaffold's argument list: no option may slip in.
  if (auto valid = ValidateResourceName(namespace_name, "namespace"); !valid) {
    return shared::Fail(shared::Wrap("failed to determine namespace", valid.error()));
  }
  std::string kube_context;
  if (options_.Target) {
    kube_context = options_.Target->Context;
  } else if (!cluster_name.empty()) {
    auto context = cluster::KubeContext(cluster_name);
    if (!context) {
      return shared::Fail(shared::Error::Typed(ErrInvalidName{}, context.error().message(), context.error()));
    }
    kube_context = std::move(*context);
  }
  std::error_code ec;
  const std::filesystem::path directory = std::filesystem::absolute(selection.Directory, ec);
  if (ec) return shared::Fail(shared::Wrap("failed to resolve directory path", shared::Error(ec.message())));

  tui::Println();
  tui::Info(fmt::format("Running Skaffold commands (service: {}, namespace: {})...\n",
                        shared::text::ForCell(selection.ServiceName), namespace_name));
  is_running_.store(true);
  struct ClearRunning {
    std::atomic<bool>& flag;
    ~ClearRunning() { flag.store(false); }
  } clear{is_running_};
  // Said once, as the signal arrives; or after the run, should the watcher
  // have gone before it got its turn.
  const auto announce_stop = [this] {
    if (is_running_.exchange(false)) tui::Info("Received interrupt signal, stopping Skaffold...");
  };
  const shared::SignalWatcher on_signal([&announce_stop](int) { announce_stop(); });

  shared::exec::ExecuteOptions skaffold;
  skaffold.Command = "skaffold";
  skaffold.Args = skaffoldArguments(namespace_name, kube_context);
  skaffold.Dir = directory.string();
  skaffold.Attached = true;
  for (int attempt = 1; attempt <= kSkaffoldAttempts; ++attempt) {
    if (attempt > 1) {
      tui::Warning(fmt::format("Skaffold attempt {}/{} (retrying after error)...\n", attempt, kSkaffoldAttempts));
      if (!ctx.WaitFor(options_.RetryPause)) return shared::Fail(shared::EndOf(ctx));
    }
    auto ran = options_.Executor->ExecuteWithOptions(ctx, skaffold);
    const bool interrupted = shared::WasInterrupted(ctx) || (!ran.ok() && stoppedByInterrupt(ran.status.error()));
    if (interrupted) announce_stop();
    // Skaffold ends a session the user stopped with status 0: a session
    // completed. Ended any other way, it is not tried again.
    if (ran.ok()) break;
    if (interrupted) return shared::Fail(shared::Interrupted());
    const std::string failure = endingOf(ran.status.error());
    if (attempt == kSkaffoldAttempts) {
      tui::Error(fmt::format("Skaffold failed after {} attempts: {}\n", kSkaffoldAttempts, failure));
      return shared::Fail(shared::Reported(1, shared::Wrap("skaffold failed", ran.status.error())));
    }
    tui::Warning(fmt::format("Skaffold attempt {} failed: {}\n", attempt, failure));
  }
  tui::Warning("If you encounter issues after Skaffold command: delete and rebootstrap the cluster");
  tui::Info("Skaffold development session completed");
  return shared::Ok();
}

shared::Status Service::RunScaffoldWorkflow(const shared::Context& ctx, const std::vector<std::string>& args,
                                            const ScaffoldFlags& flags) {
  auto selection = showSkaffoldConfigInfoAndSelectService();
  if (!selection) return shared::Fail(selection.error());
  tui::Info(fmt::format("Using skaffold configuration: {}\n", shared::text::ForCell(selection->FilePath)));

  auto cluster_name = getClusterName(args);
  if (!cluster_name) return shared::Fail(cluster_name.error());
  // An empty choice: the selector has said so already.
  if (cluster_name->empty()) return shared::Ok();

  if (!flags.SkipBootstrap) {
    auto [limited, cancel] = shared::WithTimeout(ctx, options_.ChartPhaseLimit);
    ChartProviderOptions chart_options;
    chart_options.Verbose = options_.Verbose;
    chart_options.Install = options_.InstallCharts;
    chart_options.Repository = options_.Repository;
    // Past the limit the installation's own programs end with `limited` and
    // it returns: Skaffold gets the terminal only once nothing of it runs.
    auto installed = NewProvider(std::move(chart_options))
                         ->InstallChartsWithContext(limited, *cluster_name, flags.HelmValuesFile);
    if (shared::WasInterrupted(ctx)) return shared::Fail(shared::EndOf(ctx));
    if (!installed) {
      const auto& err = installed.error();
      // No cluster chosen, a declined confirmation, Ctrl+C at a prompt: the
      // installation has said so; Skaffold does not start.
      if (shared::IsOutcome(err)) return installed;
      return shared::Fail(shared::Wrap("chart install failed", err));
    }
    if (!ctx.WaitFor(options_.SettlePause)) return shared::Fail(shared::EndOf(ctx));
  } else {
    tui::Info(fmt::format("Skipping chart install for cluster '{}' (--skip-bootstrap flag provided)\n",
                          StripControl(*cluster_name)));
  }

  auto ran = runSkaffoldDev(ctx, *selection, flags, *cluster_name);
  if (!ran) {
    const auto& err = ran.error();
    if (shared::IsOutcome(err)) return ran;
    return interruptedIfCancelled(ctx, shared::Fail(shared::Wrap("skaffold dev failed", err)));
  }
  return shared::Ok();
}

std::unique_ptr<Service> NewService(ScaffoldOptions options) { return std::make_unique<Service>(std::move(options)); }

}  // namespace nimbrel::dev::scaffold
