#pragma once
// What chart installation needs on this machine: Git, Helm, enough memory
// and mkcert, in that order.

#include <string>
#include <utility>
#include <vector>

#include "chart/prerequisites/chart_tool_environment.h"
#include "cluster/prerequisites/requirement.h"

namespace nimbrel::chart::prerequisites {

using cluster::Requirement;

class PrerequisiteChecker {
 public:
  // `env` and `ctx` must outlive the checker (the checks run Helm).
  PrerequisiteChecker(const ChartToolEnvironment& env, const shared::Context& ctx);

  [[nodiscard]] const std::vector<Requirement>& Requirements() const { return requirements_; }
  // Every check in order; true when none failed, and the failing names.
  [[nodiscard]] std::pair<bool, std::vector<std::string>> CheckAll() const;

 private:
  std::vector<Requirement> requirements_;
};

PrerequisiteChecker NewPrerequisiteChecker(const ChartToolEnvironment& env, const shared::Context& ctx);

}  // namespace nimbrel::chart::prerequisites
