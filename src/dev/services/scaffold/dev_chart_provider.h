#pragma once
// Reinstalls the platform charts for Skaffold development: helm-values.yaml
// gets `global.autoSync: false` (so ArgoCD leaves alone what Skaffold
// deploys), then the chart installation runs under the caller's context.

#include <memory>
#include <string>

#include "dev/services/scaffold/chart_installer.h"
#include "shared/context/context.h"
#include "shared/error/error.h"

namespace nimbrel::dev::scaffold {

// The values file the chart installation reads, in the working directory.
inline constexpr const char* kDevValuesFile = "helm-values.yaml";

struct ChartProviderOptions {
  bool Verbose = false;
  ChartInstaller Install;  // required
  std::string Repository;  // the charts repository handed to the installation
};

class Provider {
 public:
  explicit Provider(ChartProviderOptions options) : options_(std::move(options)) {}

  // Writes the development values and runs the installation until it ends.
  // When `ctx`'s deadline passes first the installation's programs are ended
  // through it (they run in process groups of their own under `ctx`), the
  // installation returns and the run counts as done: Skaffold may start. A
  // cancelled `ctx` (the user interrupted) gives shared::Interrupted(); the
  // installation's own outcomes (interrupted, declined, reported) pass up
  // as they are, any other failure is "chart installation failed: <cause>".
  shared::Status InstallChartsWithContext(const shared::Context& ctx, const std::string& cluster_name,
                                          const std::string& helm_values_file);

  // `output_file` keeps its keys (unreadable YAML starts afresh), the base's
  // top-level keys replace them, and global.autoSync becomes false. Base and
  // output naming the same file are not merged.
  shared::Status CreateDevHelmValuesFile(const std::string& base_values_file, const std::string& output_file) const;
  shared::Status ValidateHelmValuesFile(const std::string& path) const;

 private:
  ChartProviderOptions options_;
};

std::unique_ptr<Provider> NewProvider(ChartProviderOptions options);

// Whether two paths name the same file: by identity when both exist,
// otherwise by their normalised absolute forms.
bool SamePath(const std::string& a, const std::string& b);

}  // namespace nimbrel::dev::scaffold
