#include "chart/services/installation_workflow.h"

#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "chart/config/config_service.h"
#include "chart/errors/branch_not_found_error.h"
#include "chart/errors/chart_errors.h"
#include "chart/prerequisites/chart_tool_environment.h"
#include "chart/prerequisites/installer.h"
#include "chart/providers/git/repository.h"
#include "chart/providers/helm/helm_manager.h"
#include "chart/services/app_of_apps_service.h"
#include "chart/services/argocd_service.h"
#include "chart/services/configuration_validator.h"
#include "chart/services/installation_preflight.h"
#include "chart/services/installation_retry_policy.h"
#include "cluster/ui/selector.h"
#include "config/configuration_wizard.h"
#include "config/deployment_mode.h"
#include "config/helm_values_modifier.h"
#include "kube/preflight.h"
#include "kube/preflight_view.h"
#include "config/repository_url.h"
#include "shared/context/context.h"
#include "shared/error/outcome.h"
#include "shared/exec/real_command_executor.h"
#include "shared/files/file_cleanup.h"
#include "shared/files/file_lock.h"
#include "shared/files/remove_on_exit.h"
#include "shared/report/error_handler.h"
#include "shared/text/secrets.h"
#include "shared/ui/prompts.h"
#include "shared/ui/terminal.h"

namespace nimbrel::chart {
namespace {

constexpr auto kInstallationDeadline = std::chrono::hours(1);
constexpr auto kWaitRetryAfter = std::chrono::seconds(30);
constexpr std::string_view kCancelledByUser = "installation cancelled by user";
// How long a second installation in the same directory waits for the first.
constexpr auto kValuesLockWait = std::chrono::seconds(3);

// The installation retry policy, except that an interruption is final: the
// user asked to stop, not to try again.
class StopOnInterruption final : public shared::report::RetryPolicy {
 public:
  explicit StopOnInterruption(shared::report::ExponentialBackoffPolicy inner) : inner_(std::move(inner)) {}
  [[nodiscard]] bool ShouldRetry(const shared::Error& err, int attempt) const override {
    return !shared::IsInterrupted(err) && inner_.ShouldRetry(err, attempt);
  }
  [[nodiscard]] shared::Duration GetDelay(int attempt) const override { return inner_.GetDelay(attempt); }
  [[nodiscard]] int GetMaxAttempts() const override { return inner_.GetMaxAttempts(); }

 private:
  shared::report::ExponentialBackoffPolicy inner_;
};

// The address a mode's charts are cloned from; the request's when no mode
// is known (a dry run).
std::string RepositoryAddressFor(const config::ChartConfiguration& chart_config, const std::string& fallback) {
  if (!chart_config.DeploymentMode) return fallback;
  return std::string(config::GetRepositoryURL(*chart_config.DeploymentMode));
}

// The SaaS-shared charts are read with the repository password as token. It
// never becomes part of an address: git gets it as a header, and from here
// on nothing shown or logged holds it.
std::string RepositoryTokenFor(const config::ChartConfiguration& chart_config) {
  if (!chart_config.DeploymentMode || chart_config.DeploymentMode->value != config::kDeploymentModeSaaSShared ||
      !chart_config.SaaSConfig) {
    return "";
  }
  shared::text::RegisterSecret(chart_config.SaaSConfig->RepositoryPassword);
  return chart_config.SaaSConfig->RepositoryPassword;
}

// The temporary values file has one name per directory: one installation
// at a time owns it, from before it is written until it is removed.
shared::Result<shared::files::FileLock> LockValuesDirectory(const shared::Context& ctx) {
  auto locked = shared::files::LockFile(ctx, std::string(config::kValuesLockFile), kValuesLockWait);
  if (locked) return locked;
  if (auto cancelled = shared::InterruptionOf(ctx)) return shared::Fail(*cancelled);
  if (shared::kind_of<shared::files::ErrLockBusy>(locked.error()) != nullptr) {
    return shared::Fail(shared::Error::Wrapping("another nimbrel installation is running in this directory",
                                                locked.error()));
  }
  return shared::Fail(shared::Wrap("failed to lock the values file", locked.error()));
}

}  // namespace

shared::Status Installer::InstallChartsWithContext(const shared::Context& ctx, ChartInstallConfig& config) {
  const auto finish = [&](const shared::Error& err) -> shared::Status {
    if (shared::IsCancellation(err)) return shared::Fail(shared::InterruptionOf(ctx).value_or(err));
    if (shared::as<BranchNotFoundError>(err) != nullptr) return shared::Fail(err);
    return shared::Fail(WithCluster(WrapAsChartError("installation", "chart", err), config.ClusterName));
  };
  phases_.Enter(shared::report::SetupPhase::kArgoCD);
  if (auto installed = argocd_->Install(ctx, config); !installed) {
    if (shared::IsCancellation(installed.error())) return finish(installed.error());
    return finish(WithCluster(WrapAsChartError("installation", "ArgoCD", installed.error()), config.ClusterName));
  }
  if (!config.HasAppOfApps()) return shared::Ok();
  // The app-of-apps service tells its clone from its installation.
  if (auto installed = app_of_apps_->Install(ctx, config); !installed) {
    const shared::Error& err = installed.error();
    if (shared::IsCancellation(err) || shared::as<BranchNotFoundError>(err) != nullptr) return finish(err);
    return finish(WithCluster(WrapAsChartError("installation", "app-of-apps", err), config.ClusterName));
  }
  phases_.Enter(shared::report::SetupPhase::kReadiness);
  if (auto ready = argocd_->WaitForApplications(ctx, config); !ready) {
    if (shared::IsCancellation(ready.error())) return finish(ready.error());
    return finish(WithCluster(NewRecoverableChartError("waiting", "ArgoCD applications", ready.error(),
                                                       std::chrono::duration_cast<shared::Duration>(kWaitRetryAfter)),
                              config.ClusterName));
  }
  return shared::Ok();
}

std::shared_ptr<shared::exec::CommandExecutor> NewExecutorFrom(const ExecutorFactory& factory, bool dry_run,
                                                               bool verbose) {
  if (factory) return factory(dry_run, verbose);
  return shared::exec::NewRealCommandExecutor(dry_run, verbose);
}

prerequisites::ChartToolEnvironment ToolsFrom(const WorkflowOptions& options, const shared::Context& ctx) {
  if (options.Tools) return *options.Tools;
  return prerequisites::DefaultChartToolEnvironment(ctx);
}

InstallationWorkflow::InstallationWorkflow(WorkflowOptions options) : options_(std::move(options)) {}

shared::Status InstallationWorkflow::ExecuteWithContext(const shared::Context& ctx, const InstallationRequest& req) {
  if (auto cancelled = shared::InterruptionOf(ctx)) return shared::Fail(*cancelled);
  // The configuration phase covers the choice of the cluster and the
  // confirmation too: all of it is deciding what to install where. It starts
  // with the lock on the values file it writes, so a run held up by another
  // stops in it.
  options_.Phases.Enter(shared::report::SetupPhase::kConfiguration);
  // A dry run writes no values file.
  shared::files::FileLock lock;
  if (!req.DryRun) {
    auto locked = LockValuesDirectory(ctx);
    if (!locked) return shared::Fail(locked.error());
    lock = std::move(*locked);
  }
  // The installation's own endings restore through `temp_values`, with its
  // messages; any other way out removes the file through its owner.
  shared::files::FileCleanup temp_values = shared::files::NewFileCleanup();
  shared::files::RemoveOnExit remove_temp_values;

  auto chart_config = obtainConfiguration(req);
  if (!chart_config) return shared::Fail(chart_config.error());
  // A dry run writes no values file, so it has none to remove either.
  if (!req.DryRun && !chart_config->TempHelmValuesPath.empty()) {
    (void)temp_values.RegisterTempFile(chart_config->TempHelmValuesPath);
    remove_temp_values = shared::files::RemoveOnExit(chart_config->TempHelmValuesPath);
  }

  auto cluster_name = options_.Target ? shared::Result<std::string>(options_.Target->DisplayName())
                                      : selectCluster(ctx, req);
  if (!cluster_name) return shared::Fail(cluster_name.error());
  if (cluster_name->empty()) {
    // Nothing was installed: the selector has said why.
    return shared::Fail(shared::Reported(1, shared::Error("no cluster selected for the chart installation")));
  }

  if (!req.NonInteractive) {
    if (auto confirmed = confirmInstallationOnCluster(*cluster_name); !confirmed) return confirmed;
  }

  if (options_.Target && !options_.Target->Local) {
    shared::ui::Info("Certificates: the cluster's own certificates apply (mkcert is not used for a remote cluster)");
  } else if (req.NonInteractive) {
    shared::ui::Warning("Skipping certificate regeneration (non-interactive mode)");
  } else {
    options_.Phases.Enter(shared::report::SetupPhase::kCertificates);
    regenerateCertificates(ctx);
    if (auto cancelled = shared::InterruptionOf(ctx)) return shared::Fail(*cancelled);
  }

  options_.Phases.Enter(shared::report::SetupPhase::kConfiguration);
  auto config = buildConfiguration(req, *cluster_name, *chart_config);
  if (!config) {
    return shared::report::HandleGlobalError(
        shared::Fail(WithCluster(WrapAsChartError("configuration", "build", config.error()), *cluster_name)),
        req.Verbose);
  }

  config->Target = options_.Target;

  if (auto ready = preflightBeforeFirstHelmCall(ctx, *config); !ready) return ready;
  auto installed = performInstallationWithRetry(ctx, *config);
  if (!installed) {
    if (auto restored = temp_values.RestoreFiles(req.Verbose); !restored) {
      shared::ui::Warning(fmt::format("Failed to clean up files after error: {}\n", restored.error().message()));
    }
    if (auto cancelled = shared::InterruptionOf(ctx)) return shared::Fail(*cancelled);
    return installed;
  }
  if (auto cancelled = shared::InterruptionOf(ctx)) {
    (void)temp_values.RestoreFiles(false);
    return shared::Fail(shared::Interrupted(std::string(kCancelledByUser)));
  }
  if (auto restored = temp_values.RestoreFilesOnSuccess(req.Verbose); !restored) {
    shared::ui::Warning(
        fmt::format("Failed to clean up files after successful installation: {}\n", restored.error().message()));
  }
  return shared::Ok();
}

shared::Result<config::ChartConfiguration> InstallationWorkflow::obtainConfiguration(const InstallationRequest& req) {
  if (req.DryRun) {
    auto values = config::HelmValuesModifier{}.LoadOrCreateBaseValues();
    if (!values) return shared::Fail(shared::Wrap("failed to load base values for dry-run", values.error()));
    config::ChartConfiguration chart_config;
    chart_config.BaseHelmValuesPath = std::string(config::kBaseHelmValuesFile);
    chart_config.TempHelmValuesPath = std::string(config::kTempHelmValuesFile);
    chart_config.ExistingValues = std::move(*values);
    shared::ui::Info("Using existing configuration (dry-run mode)");
    return chart_config;
  }
  if (req.NonInteractive) {
    if (req.DeploymentMode.empty()) return shared::Fail("--deployment-mode is required when using --non-interactive");
    shared::ui::Warning(fmt::format("Running in non-interactive mode with {} deployment\n", req.DeploymentMode));
    auto loaded = loadExistingConfiguration(req.DeploymentMode);
    if (!loaded) return shared::Fail(shared::Wrap("non-interactive configuration failed", loaded.error()));
    return loaded;
  }
  auto wizard = config::NewConfigurationWizard();
  if (!req.DeploymentMode.empty()) {
    shared::ui::Warning(fmt::format("Deployment mode pre-selected: {}\n", req.DeploymentMode));
    const auto mode = config::DeploymentModeFromFlag(req.DeploymentMode);
    if (!mode) return shared::Fail(fmt::format("invalid deployment mode: {}", req.DeploymentMode));
    auto configured = wizard.ConfigureHelmValuesWithMode(*mode);
    if (!configured) return shared::Fail(shared::Wrap("configuration wizard failed", configured.error()));
    return configured;
  }
  auto configured = wizard.ConfigureHelmValues();
  if (!configured) {
    return shared::Fail(shared::Wrap("configuration wizard failed",
                                     shared::Wrap("helm values configuration failed", configured.error())));
  }
  return configured;
}

shared::Result<config::ChartConfiguration> InstallationWorkflow::loadExistingConfiguration(
    const std::string& deployment_mode_str) {
  const config::HelmValuesModifier modifier;
  auto values = modifier.LoadOrCreateBaseValues();
  if (!values) return shared::Fail(shared::Wrap("failed to load helm-values.yaml", values.error()));
  const auto mode = config::DeploymentModeFromFlag(deployment_mode_str);
  if (!mode) return shared::Fail(fmt::format("invalid deployment mode: {}", deployment_mode_str));

  config::ChartConfiguration chart_config;
  chart_config.DeploymentMode = *mode;
  if (auto applied = modifier.ApplyConfiguration(*values, chart_config); !applied) {
    return shared::Fail(shared::Wrap("failed to auto-configure deployment mode", applied.error()));
  }
  if (mode->value == config::kDeploymentModeSaaSShared) {
    const std::string password = modifier.GetSaaSRepositoryPassword(*values);
    if (password.empty()) {
      return shared::Fail(
          "repository password not found in helm-values.yaml under deployment.saas.repository.password");
    }
    chart_config.SaaSConfig = config::SaaSConfig{password, "", "", ""};
  }
  // Written last, so that a rejected configuration leaves no file behind.
  auto temp_path = modifier.CreateTemporaryValuesFile(*values);
  if (!temp_path) return shared::Fail(shared::Wrap("failed to create temporary values file", temp_path.error()));
  // The caller only learns the path on success: until then the file is ours.
  shared::files::RemoveOnExit remove_on_failure(*temp_path);
  chart_config.BaseHelmValuesPath = std::string(config::kBaseHelmValuesFile);
  chart_config.TempHelmValuesPath = *temp_path;
  chart_config.ExistingValues = std::move(*values);
  if (auto valid = ConfigurationValidator{}.ValidateConfiguration(chart_config); !valid) {
    return shared::Fail(shared::Wrap("configuration validation failed", valid.error()));
  }
  remove_on_failure.Release();
  return chart_config;
}

shared::Result<std::string> InstallationWorkflow::selectCluster(const shared::Context& ctx,
                                                                const InstallationRequest& req) {
  // Listing only reads, so it runs even in a dry run.
  auto lister = cluster::NewClusterServiceSuppressed(NewExecutorFrom(options_.NewExecutor, false, req.Verbose), ctx);
  auto chosen = cluster::ui::NewSelector("chart installation").PickCluster(*lister, req.Args, req.Verbose);
  if (!chosen) {
    if (auto cancelled = shared::InterruptionOf(ctx)) return shared::Fail(*cancelled);
  }
  return chosen;
}

shared::Status InstallationWorkflow::confirmInstallationOnCluster(const std::string& cluster_name) {
  shared::ui::Println();
  auto answer = shared::ui::ConfirmActionInteractive(
      fmt::format("Are you sure you want to install Nimbrel chart on '{}'? It could take up to 30 minutes",
                  cluster_name),
      false);
  if (!answer) {
    // An interruption ends the run; any other failed prompt counts as "no".
    if (auto outcome = shared::report::HandleConfirmationError(answer.error())) return shared::Fail(*outcome);
  }
  if (answer && *answer) return shared::Ok();
  shared::ui::Info("Installation cancelled.");
  // The user's decision, and the run's end: the command's error report says
  // how it ended, with status 1.
  return shared::Fail(shared::Declined(std::string(kCancelledByUser)));
}

shared::Status InstallationWorkflow::preflightBeforeFirstHelmCall(const shared::Context& ctx,
                                                                  const ChartInstallConfig& config) {
  if (!options_.Target || options_.Target->Local) return shared::Ok();
  // The ingress asked for is the one of the values handed to helm.
  std::optional<config::Value> values;
  if (config.HasAppOfApps() && !config.AppOfApps->ValuesFile.empty()) {
    auto loaded = config::HelmValuesModifier{}.LoadExistingValues(config.AppOfApps->ValuesFile);
    if (!loaded) return shared::Fail(loaded.error());
    values = std::move(*loaded);
  }
  const kube::PreflightOptions checks = InstallationPreflight(options_.Target->Context, values ? &*values : nullptr);
  const auto executor = NewExecutorFrom(options_.NewExecutor, /*dry_run=*/false, /*verbose=*/false);
  auto report = kube::Preflight(ctx, *executor, checks);
  if (!report) return shared::Fail(report.error());
  ShowPreflight(*report);
  return kube::RequirePassed(*report);
}

// The refresh reports its own outcome and never fails the run (the
// certificate steps report missing files later); an interruption shows in
// the context, which the caller checks next.
void InstallationWorkflow::regenerateCertificates(const shared::Context& ctx) {
  if (options_.RegenerateCertificates) {
    (void)options_.RegenerateCertificates(ctx);
    return;
  }
  (void)prerequisites::NewInstaller(ToolsFrom(options_, ctx)).RegenerateCertificatesOnly(ctx);
}

shared::Result<ChartInstallConfig> InstallationWorkflow::buildConfiguration(
    const InstallationRequest& req, const std::string& cluster_name,
    const config::ChartConfiguration& chart_config) const {
  auto config = Builder(Service(options_.Paths))
                    .BuildInstallConfigWithCustomHelmPath(
                        req, cluster_name, RepositoryAddressFor(chart_config, req.GitHubRepo),
                        chart_config.TempHelmValuesPath,
                        chart_config.DeploymentMode ? chart_config.DeploymentMode->value : std::string());
  if (config && config->AppOfApps) config->AppOfApps->RepositoryToken = RepositoryTokenFor(chart_config);
  return config;
}

shared::Status InstallationWorkflow::performInstallation(const shared::Context& ctx, ChartInstallConfig config) {
  auto chart_executor = NewExecutorFrom(options_.NewExecutor, config.DryRun, config.Verbose);
  auto helm = std::make_shared<HelmManager>(chart_executor, HelmManager::Options{options_.TempDir});
  auto git = std::make_shared<Repository>(chart_executor, Repository::Options{options_.TempDir});
  // The polling is not the user's business, even in verbose mode.
  Installer installer(
      NewArgoCD(helm, options_.Paths, NewExecutorFrom(options_.NewExecutor, false, false), options_.WaitTimings),
      NewAppOfApps(helm, git, options_.Paths, options_.Phases), options_.Phases);
  return installer.InstallChartsWithContext(ctx, config);
}

shared::Status InstallationWorkflow::performInstallationWithRetry(const shared::Context& parent_ctx,
                                                                  const ChartInstallConfig& config) {
  auto retry =
      shared::report::NewRetryExecutor(std::make_shared<StopOnInterruption>(InstallationRetryPolicy()));
  if (options_.RetrySleeper) retry.SetSleeper(options_.RetrySleeper);
  // One deadline for all attempts and the waits between them.
  const auto deadline = shared::WithTimeout(parent_ctx, kInstallationDeadline);
  const shared::Context& ctx = deadline.first;
  auto result = retry.Execute(ctx, [&]() -> shared::Status {
    if (auto err = ctx.err()) return shared::Fail(*err);
    auto attempt = performInstallation(ctx, config);
    // The pause before the next attempt belongs to no phase's time; a run
    // that ends there still ends in the attempt's phase.
    options_.Phases.Pause();
    return attempt;
  });
  if (!result) {
    if (auto cancelled = shared::InterruptionOf(parent_ctx)) return shared::Fail(*cancelled);
  }
  return result;
}

}  // namespace nimbrel::chart
