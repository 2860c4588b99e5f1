#include "chart/providers/git/repository.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "chart/errors/branch_not_found_error.h"
#include "chart/errors/chart_errors.h"
#include "chart/providers/git/clone_credentials.h"
#include "shared/context/context.h"
#include "shared/files/atomic_write.h"
#include "shared/files/leftovers.h"
#include "shared/system/paths.h"
#include "shared/text/errno_text.h"
#include "shared/text/strings.h"
#include "shared/ui/terminal.h"

namespace nimbrel::chart {
namespace fs = std::filesystem;
namespace {

using shared::Error;
using shared::Fail;
using shared::text::Contains;

shared::Result<std::string> MakeCloneDirectory(const fs::path& parent) {
  // Marked as this run's, so that a later run can tell whether it is left over.
  std::string pattern = (parent / (shared::files::RunScratchPrefix(kCloneDirectoryPrefix) + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return Fail(shared::Wrap("failed to create temporary directory",
                             shared::files::ErrnoError("mkdtemp", pattern, errno)));
  }
  return pattern;
}

// Both go onto git's command line: as positional argument and option value,
// a leading "-" would make git read them as options.
std::optional<Error> CheckSource(const AppOfAppsConfig& app) {
  if (app.GitHubRepo.empty() || app.GitHubRepo.front() == '-') {
    return NewValidationError("GitHubRepo", shared::exec::MaskCredentials(app.GitHubRepo),
                              "repository address must not be empty or start with '-'");
  }
  if (app.GitHubBranch.empty() || app.GitHubBranch.front() == '-') {
    return NewValidationError("GitHubBranch", app.GitHubBranch, "branch must not be empty or start with '-'");
  }
  return std::nullopt;
}

}  // namespace

Repository::Repository(std::shared_ptr<shared::exec::CommandExecutor> executor, Options options)
    : executor_(std::move(executor)), temp_dir_(std::move(options.TempDir)) {}

shared::Result<CloneResult> Repository::CloneChartRepository(const shared::Context& ctx,
                                                             const AppOfAppsConfig& app_of_apps,
                                                             const CloneOptions& options) {
  if (auto invalid = CheckSource(app_of_apps)) return Fail(*invalid);
  auto dir = MakeCloneDirectory(temp_dir_.empty() ? fs::path(shared::system::TempDir()) : temp_dir_);
  if (!dir) return Fail(dir.error());
  auto remove_on_failure = CleanupOnExit(*dir);

  // The token goes to git through its environment, never onto its command
  // line.
  const CloneSource source = CloneSourceFor(app_of_apps.GitHubRepo, app_of_apps.RepositoryToken);
  shared::exec::ExecuteOptions clone;
  clone.Command = "git";
  clone.Args = {"clone", "--depth", "1", "--single-branch", "--no-tags", "--branch",
                app_of_apps.GitHubBranch, source.Address, *dir};
  clone.Env = source.Env;
  clone.Limit = shared::exec::TimeLimit::kNetwork;
  auto run = executor_->ExecuteWithOptions(ctx, clone);
  if (!run.ok()) {
    if (auto cancelled = shared::InterruptionOf(ctx)) return Fail(*cancelled);
    const std::string& stderr_text = run.result.Stderr;
    if (Contains(stderr_text, "Remote branch") && Contains(stderr_text, "not found")) {
      return Fail(NewBranchNotFoundError(app_of_apps.GitHubBranch));
    }
    if (!stderr_text.empty()) {
      return Fail(Error::Wrapping(fmt::format("failed to clone repository: {}\nGit output: {}",
                                              run.status.error().message(),
                                              shared::exec::MaskCredentials(stderr_text)),
                                  run.status.error()));
    }
    return Fail(shared::Wrap("failed to clone repository", run.status.error()));
  }

  const std::string chart_path = (fs::path(*dir) / app_of_apps.ChartPath).string();
  if (!options.DryRun) {
    std::error_code ec;
    const fs::file_status status = fs::status(chart_path, ec);
    if (status.type() == fs::file_type::not_found) {
      return Fail(Error::Typed(ErrChartPathMissing(app_of_apps.ChartPath),
                               fmt::format("chart path '{}' does not exist in repository", app_of_apps.ChartPath)));
    }
  }
  remove_on_failure.Release();
  return CloneResult{*dir, chart_path};
}

void Repository::Cleanup(const std::string& temp_dir) const {
  (void)CleanupOnExit(temp_dir);  // the owner goes at once, and the directory with it
}

shared::files::RemoveOnExit Repository::CleanupOnExit(const std::string& temp_dir) const {
  return shared::files::RemoveOnExit(temp_dir, [](const fs::path& dir, const std::error_code& ec) {
    shared::ui::Print(fmt::format("Warning: failed to cleanup temporary directory {}: remove {}: {}\n", dir.string(),
                                  dir.string(), shared::text::ErrnoText(ec.value())));
  });
}

}  // namespace nimbrel::chart
