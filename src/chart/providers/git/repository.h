#pragma once
// The app-of-apps chart comes from a shallow clone of one branch into a
// temporary directory, removed again when the installation attempt ends.

#include <filesystem>
#include <memory>
#include <string>

#include "chart/models/chart_install_config.h"
#include "shared/context/context.h"
#include "shared/error/error.h"
#include "shared/exec/command_executor.h"
#include "shared/files/remove_on_exit.h"

namespace nimbrel::chart {

// How the scratch directories charts are cloned into are named.
inline constexpr std::string_view kCloneDirectoryPrefix = "nimbrel-chart-";

struct CloneResult {
  std::string TempDir;    // holds the clone; the caller removes it (Repository::Cleanup)
  std::string ChartPath;  // the chart's directory inside it
};

struct CloneOptions {
  // Nothing is cloned in a dry run, so the chart cannot be looked for: the
  // would-be chart path is returned and the run goes on to show what it
  // would install.
  bool DryRun = false;
};

// The chart's directory is missing from the clone.
struct ErrChartPathMissing final : shared::ErrorKind {
  std::string ChartPath;
  explicit ErrChartPathMissing(std::string chart_path) : ChartPath(std::move(chart_path)) {}
  [[nodiscard]] std::string_view TypeName() const override { return "*errors.ErrChartPathMissing"; }
};

class Repository {
 public:
  struct Options {
    // Where clones are made; the system's temporary directory when empty.
    std::filesystem::path TempDir;
  };

  explicit Repository(std::shared_ptr<shared::exec::CommandExecutor> executor, Options options = {});

  // `git clone --depth 1 --single-branch --no-tags --branch <b> <repo> <dir>`
  // into a new "nimbrel-chart-*" directory. A missing branch gives
  // BranchNotFoundError; every failure removes the directory again. The
  // token (or credentials typed into the address) reach git through its
  // environment only (see CloneSourceFor), and every text this returns masks
  // them.
  shared::Result<CloneResult> CloneChartRepository(const shared::Context& ctx, const AppOfAppsConfig& app_of_apps,
                                                   const CloneOptions& options = {});
  // Removes the directory tree; a failure is only a warning.
  void Cleanup(const std::string& temp_dir) const;
  // The same removal when the returned owner goes out of scope, unless it is
  // released first.
  [[nodiscard]] shared::files::RemoveOnExit CleanupOnExit(const std::string& temp_dir) const;

 private:
  std::shared_ptr<shared::exec::CommandExecutor> executor_;
  std::filesystem::path temp_dir_;
};

inline std::shared_ptr<Repository> NewRepository(std::shared_ptr<shared::exec::CommandExecutor> executor) {
  return std::make_shared<Repository>(std::move(executor));
}

}  // namespace nimbrel::chart
