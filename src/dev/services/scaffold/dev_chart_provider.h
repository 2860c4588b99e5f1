#pragma once
// Reinstalls the platform charts for Skaffold development: helm-values.yaml
// gets `global.autoSync: false` (so ArgoCD leaves alone what Skaffold
// deploys), then the chart installation runs under the caller's context.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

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
  // Waits for a still running installation; its context has ended by then
  // in every path that leaves one behind, so its programs are ending too.
  ~Provider();
  Provider(const Provider&) = delete;
  Provider& operator=(const Provider&) = delete;

  // Writes the development values and runs the installation until it ends or
  // `ctx` does. When `ctx`'s deadline passes first the installation's
  // programs are ended through it (they run in process groups of their own
  // under `ctx`) and the run counts as done: Skaffold may start once
  // waitForInstallation() returns. A cancelled `ctx` (the user interrupted)
  // gives shared::Interrupted().
  shared::Status InstallChartsWithContext(const shared::Context& ctx, const std::string& cluster_name,
                                          const std::string& helm_values_file);

  // Returns when the installation started last has ended. After its context
  // has ended that is soon: every step it still takes fails at once.
  void waitForInstallation();

  // `output_file` keeps its keys (unreadable YAML starts afresh), the base's
  // top-level keys replace them, and global.autoSync becomes false. Base and
  // output naming the same file are not merged.
  shared::Status createDevHelmValuesFile(const std::string& base_values_file, const std::string& output_file) const;
  shared::Status validateHelmValuesFile(const std::string& path) const;

 private:
  ChartProviderOptions options_;
  std::thread worker_;
};

std::unique_ptr<Provider> NewProvider(ChartProviderOptions options);

// Whether two paths name the same file: by identity when both exist,
// otherwise by their normalised absolute forms.
bool SamePath(const std::string& a, const std::string& b);

}  // namespace nimbrel::dev::scaffold
