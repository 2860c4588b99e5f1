#pragma once
// Wizard step: which branch of the OSS-tenant chart repository to install.

#include <memory>

#include "config/chart_configuration.h"
#include "config/helm_values_modifier.h"
#include "shared/error/error.h"

namespace nimbrel::config {

class BranchConfigurator {
 public:
  explicit BranchConfigurator(std::shared_ptr<const HelmValuesModifier> modifier) : modifier_(std::move(modifier)) {}
  // Records a branch only when the user typed one that differs from the
  // file's. Asks nothing in the SaaS modes, whose OSS branch the SaaS step asks.
  shared::Status Configure(ChartConfiguration& configuration) const;

 private:
  std::shared_ptr<const HelmValuesModifier> modifier_;
};

BranchConfigurator NewBranchConfigurator(std::shared_ptr<const HelmValuesModifier> modifier);

}  // namespace nimbrel::config
