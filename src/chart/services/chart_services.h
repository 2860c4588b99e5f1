#pragma once
// What the installer reaches the two chart services through, so that the
// installation workflow can be tested with fakes.

#include "chart/models/chart_install_config.h"
#include "shared/context/context.h"
#include "shared/error/error.h"

namespace nimbrel::chart {

class AppOfAppsService {
 public:
  virtual ~AppOfAppsService() = default;
  // May fill in defaults of `config.AppOfApps` (an empty branch becomes "main").
  virtual shared::Status Install(const shared::Context& ctx, ChartInstallConfig& config) = 0;
};

class ArgoCDService {
 public:
  virtual ~ArgoCDService() = default;
  virtual shared::Status Install(const shared::Context& ctx, const ChartInstallConfig& config) = 0;
  // The readiness wait over the ArgoCD applications.
  virtual shared::Status WaitForApplications(const shared::Context& ctx, const ChartInstallConfig& config) = 0;
};

}  // namespace nimbrel::chart
