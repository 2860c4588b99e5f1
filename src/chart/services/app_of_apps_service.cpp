#include "chart/services/app_of_apps_service.h"

#include <chrono>
#include <system_error>

#include <fmt/format.h>

#include "chart/errors/branch_not_found_error.h"
#include "chart/errors/chart_errors.h"
#include "shared/error/outcome.h"
#include "shared/text/sanitize.h"
#include "shared/ui/terminal.h"

namespace nimbrel::chart {
namespace {

constexpr auto kCloneRetryAfter = std::chrono::seconds(10);

}  // namespace

AppOfApps::AppOfApps(std::shared_ptr<HelmManager> helm_manager, std::shared_ptr<Repository> git_repo,
                     PathResolver path_resolver, shared::report::PhaseMarks phases)
    : helm_manager_(std::move(helm_manager)),
      git_repo_(std::move(git_repo)),
      path_resolver_(std::move(path_resolver)),
      phases_(std::move(phases)) {}

AppOfApps::~AppOfApps() { finishCloneRemoval(); }

void AppOfApps::removeCloneInBackground(const std::string& temp_dir) {
  try {
    clone_removal_ = std::async(std::launch::async, [repo = git_repo_, temp_dir] { repo->Cleanup(temp_dir); });
  } catch (const std::system_error&) {
    git_repo_->Cleanup(temp_dir);  // no thread to be had: remove it now
  }
}

void AppOfApps::finishCloneRemoval() {
  // wait(), not get(): the removal warns about its own failure, and nothing
  // it might throw may end the program from a destructor.
  if (clone_removal_.valid()) clone_removal_.wait();
}

shared::Status AppOfApps::Install(const shared::Context& ctx, ChartInstallConfig& config) {
  finishCloneRemoval();
  if (!config.AppOfApps) return shared::Fail(NewValidationError("app-of-apps", "nil", "configuration is required"));
  AppOfAppsConfig& app = *config.AppOfApps;
  if (app.GitHubRepo.empty()) {
    return shared::Fail(
        NewValidationError("GitHubRepo", "empty", "GitHub repository URL is required for app-of-apps installation"));
  }
  if (app.GitHubBranch.empty()) app.GitHubBranch = "main";
  shared::ui::Info(fmt::format("Using branch '{}'...\n", shared::text::ForCell(app.GitHubBranch)));

  phases_.Enter(shared::report::SetupPhase::kClone);
  auto clone = git_repo_->CloneChartRepository(ctx, app, CloneOptions{config.DryRun});
  if (!clone) {
    const shared::Error& err = clone.error();
    if (shared::IsInterrupted(err)) return shared::Fail(err);
    // Its own text is the message the user must see: never wrapped, never retried.
    if (shared::kind_of<BranchNotFoundError>(err) != nullptr) return shared::Fail(err);
    return shared::Fail(
        WithCluster(NewRecoverableChartError("clone", "Git repository", err, kCloneRetryAfter), config.ClusterName));
  }
  auto remove_clone = git_repo_->CleanupOnExit(clone->TempDir);

  // An explicit certificate directory wins over the default one.
  const CertificateFiles certs =
      app.CertDir.empty() ? path_resolver_.GetCertificateFiles() : CertificateFilesIn(app.CertDir);
  const std::string values_file = app.ValuesFile.empty() ? path_resolver_.GetHelmValuesFile() : app.ValuesFile;

  // The caller's settings keep the chart's path inside the repository, so a
  // later attempt clones again and finds the chart at the same place.
  ChartInstallConfig attempt = config;
  attempt.AppOfApps->ChartPath = clone->ChartPath;
  attempt.AppOfApps->ValuesFile = values_file;

  if (config.Verbose) {
    shared::ui::Info(fmt::format("   Chart path: {}\n", clone->ChartPath));
    shared::ui::Info(fmt::format("   Values file: {}\n", values_file));
  }

  phases_.Enter(shared::report::SetupPhase::kAppOfApps);
  if (auto installed = helm_manager_->InstallAppOfAppsFromLocal(ctx, attempt, certs.CertFile, certs.KeyFile);
      !installed) {
    return shared::Fail(
        WithCluster(WrapAsChartError("installation", "app-of-apps", installed.error()), config.ClusterName));
  }
  // The readiness wait comes next and need not wait for the disk.
  remove_clone.Release();
  removeCloneInBackground(clone->TempDir);
  return shared::Ok();
}

std::shared_ptr<AppOfApps> NewAppOfApps(std::shared_ptr<HelmManager> helm_manager,
                                        std::shared_ptr<Repository> git_repo, PathResolver path_resolver,
                                        shared::report::PhaseMarks phases) {
  return std::make_shared<AppOfApps>(std::move(helm_manager), std::move(git_repo), std::move(path_resolver),
                                     std::move(phases));
}

}  // namespace nimbrel::chart
