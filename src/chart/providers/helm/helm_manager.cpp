#include "chart/providers/helm/helm_manager.h"

#include <optional>

#include <fmt/format.h>

#include "chart/errors/chart_errors.h"
#include "chart/providers/helm/argocd_values.h"
#include "shared/context/context.h"
#include "shared/files/private_file.h"
#include "shared/system/paths.h"
#include "shared/text/strings.h"
#include "shared/ui/spinner.h"
#include "shared/ui/terminal.h"

namespace nimbrel::chart {
namespace {

using shared::Context;
using shared::Error;
using shared::Fail;
using shared::Status;
using shared::exec::Execution;

constexpr const char* kHelm = "helm";
// helm's own --timeout for the ArgoCD release.
constexpr std::chrono::minutes kArgoCDInstallTimeout{5};

// Every helm step runs within the installation's deadline. A repository
// step reaches the network and gets the network's limit; an install runs
// within its own --timeout, with a limit of ours a little beyond it should
// helm not keep to it.
shared::exec::Execution RunHelm(shared::exec::CommandExecutor& executor, const Context& ctx,
                                std::vector<std::string> args, std::chrono::minutes own_timeout) {
  shared::exec::ExecuteOptions options;
  options.Command = kHelm;
  options.Args = std::move(args);
  if (own_timeout > std::chrono::minutes::zero()) {
    options.Limit = shared::exec::TimeLimit::kLongStep;
    options.OwnTimeout = own_timeout;
  } else {
    options.Limit = shared::exec::TimeLimit::kNetwork;
  }
  return executor.ExecuteWithOptions(ctx, options);
}

// "<action>: <cause>" plus helm's own words when it said any. Helm may echo
// values (tokens included) back, so addresses with credentials are masked.
Error HelmFailure(const std::string& action, const Execution& run) {
  const Error& cause = run.status.error();
  std::string text = fmt::format("failed to {}: {}", action, cause.message());
  if (!run.result.Stderr.empty()) {
    text += fmt::format("\nHelm output: {}", shared::exec::MaskCredentials(run.result.Stderr));
  }
  return Error::Typed(HelmError(action), std::move(text), cause);
}

// A failed install: the user's cancellation itself, or the helm failure.
Error InstallFailure(const Context& ctx, const std::string& action, const Execution& run) {
  if (auto cancelled = shared::InterruptionOf(ctx)) return *cancelled;
  return HelmFailure(action, run);
}

// Creates "argocd-values-<unique>.yaml" (mode 0600) in `dir` holding the
// ArgoCD values, removed when the returned owner goes. The two failures read
// differently, as users see them.
shared::Result<shared::files::RemoveOnExit> CreateArgoCDValuesFile(const std::filesystem::path& dir) {
  auto file = shared::files::CreatePrivateFile(dir, kArgoCDValuesFilePrefix, ".yaml", kArgoCDValues);
  if (!file) {
    const bool not_written = shared::kind_of<shared::files::ErrFileNotWritten>(file.error()) != nullptr;
    return Fail(shared::Wrap(
        not_written ? "failed to write values to temporary file" : "failed to create temporary values file",
        file.error()));
  }
  return file;
}

std::string JoinArgs(const std::vector<std::string>& args) {
  std::string line;
  for (const auto& arg : args) {
    if (!line.empty()) line += ' ';
    line += shared::exec::MaskCredentials(arg);
  }
  return line;
}

// "--kube-context" and the installation's context; a context that is no
// valid name (empty, or anything that could read as an option) is refused.
shared::Result<std::vector<std::string>> KubeContextArgs(const ChartInstallConfig& config) {
  auto context = KubeContextOf(config);
  if (!context) return Fail(shared::Wrap("invalid cluster for helm", context.error()));
  return std::vector<std::string>{"--kube-context", std::move(*context)};
}

}  // namespace

HelmManager::HelmManager(std::shared_ptr<shared::exec::CommandExecutor> executor, Options options)
    : executor_(std::move(executor)), temp_dir_(std::move(options.TempDir)) {}

Status HelmManager::addArgoRepository(const Context& ctx, const std::vector<std::string>& kube_context) {
  std::vector<std::string> args = {"repo", "add", std::string(kArgoHelmRepositoryName),
                                   std::string(kArgoHelmRepositoryURL)};
  args.insert(args.end(), kube_context.begin(), kube_context.end());
  auto added = RunHelm(*executor_, ctx, args, std::chrono::minutes::zero());
  if (!added.ok()) {
    const bool exists = shared::text::Contains(added.status.error().message(), "already exists") ||
                        shared::text::Contains(added.result.Stderr, "already exists");
    // A second installation finds the repository registered by the first.
    if (!exists) return Fail(shared::Wrap("failed to add ArgoCD repository", added.status.error()));
  }
  args = {"repo", "update"};
  args.insert(args.end(), kube_context.begin(), kube_context.end());
  auto updated = RunHelm(*executor_, ctx, args, std::chrono::minutes::zero());
  if (!updated.ok()) return Fail(shared::Wrap("failed to update Helm repositories", updated.status.error()));
  return shared::Ok();
}

Status HelmManager::InstallArgoCDWithProgress(const Context& ctx, const ChartInstallConfig& config) {
  auto kube_context = KubeContextArgs(config);
  if (!kube_context) return Fail(kube_context.error());

  // Stopped before any error is returned, so the error report that follows
  // starts on a line of its own.
  std::optional<shared::ui::Spinner> spinner;
  if (config.Silent || config.NonInteractive) {
    shared::ui::Info("Installing ArgoCD...");
  } else {
    spinner.emplace("Installing ArgoCD...");
  }
  auto stop_spinner = [&spinner] {
    if (spinner && spinner->IsActive()) spinner->Stop();
  };

  if (auto added = addArgoRepository(ctx, *kube_context); !added) {
    stop_spinner();
    return added;
  }

  auto values_file =
      CreateArgoCDValuesFile(temp_dir_.empty() ? std::filesystem::path(shared::system::TempDir()) : temp_dir_);
  if (!values_file) {
    stop_spinner();
    return Fail(values_file.error());
  }

  const bool verbose = config.Verbose;
  if (verbose) {
    shared::ui::Info(fmt::format("   Version: {}\n", kArgoCDChartVersion));
    shared::ui::Info(fmt::format("   Namespace: {}\n", kArgoCDNamespace));
    shared::ui::Info(fmt::format("   Values file: {}\n", values_file->path().string()));
  }

  std::vector<std::string> args = {"upgrade",
                                   "--install",
                                   std::string(kArgoCDRelease),
                                   std::string(kArgoCDChart),
                                   fmt::format("--version={}", kArgoCDChartVersion),
                                   "--namespace",
                                   std::string(kArgoCDNamespace),
                                   "--create-namespace",
                                   "--wait",
                                   "--timeout",
                                   fmt::format("{}m", kArgoCDInstallTimeout.count()),
                                   "-f",
                                   values_file->path().string()};
  args.insert(args.end(), kube_context->begin(), kube_context->end());
  if (config.DryRun) {
    args.emplace_back("--dry-run");
    if (verbose) shared::ui::Info("🔍 Running in dry-run mode...");
  }
  if (verbose) shared::ui::Debug(fmt::format("Executing: helm {}\n", JoinArgs(args)));

  auto run = RunHelm(*executor_, ctx, args, kArgoCDInstallTimeout);
  stop_spinner();
  if (!run.ok()) return Fail(InstallFailure(ctx, "install ArgoCD", run));
  return shared::Ok();
}

Status HelmManager::InstallAppOfAppsFromLocal(const Context& ctx, const ChartInstallConfig& config,
                                              const std::string& cert_file, const std::string& key_file) {
  if (!config.AppOfApps) return Fail("app-of-apps configuration is required");
  const AppOfAppsConfig& app = *config.AppOfApps;
  if (app.ChartPath.empty()) return Fail("chart path is required for app-of-apps installation");
  // A positional argument that starts with "-" would be read as an option.
  if (app.ChartPath.front() == '-') {
    return Fail(fmt::format("chart path '{}' must not start with '-'", app.ChartPath));
  }
  auto kube_context = KubeContextArgs(config);
  if (!kube_context) return Fail(kube_context.error());

  std::vector<std::string> args = {"upgrade", "--install", std::string(kAppOfAppsRelease), app.ChartPath,
                                   "--namespace", app.Namespace, "--wait", "--timeout", fmt::format("{}m", app.Timeout.count()), "-f",
                                   app.ValuesFile};
  args.insert(args.end(), kube_context->begin(), kube_context->end());
  std::error_code ec;
  if (!cert_file.empty() && !key_file.empty() && std::filesystem::exists(cert_file, ec) &&
      std::filesystem::exists(key_file, ec)) {
    for (const char* mode : {"oss", "saas"}) {
      args.emplace_back("--set-file");
      args.push_back(fmt::format("deployment.{}.ingress.localhost.tls.cert={}", mode, cert_file));
      args.emplace_back("--set-file");
      args.push_back(fmt::format("deployment.{}.ingress.localhost.tls.key={}", mode, key_file));
    }
  }
  if (config.DryRun) args.emplace_back("--dry-run");

  auto run = RunHelm(*executor_, ctx, args, app.Timeout);
  if (!run.ok()) return Fail(InstallFailure(ctx, "install app-of-apps", run));
  return shared::Ok();
}

}  // namespace nimbrel::chart
