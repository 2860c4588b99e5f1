#pragma once
// What the chart prerequisite checks need from the machine, replaceable in
// tests: the tool environment of the prerequisite checks (PATH lookup, a
// quiet executor that never runs dry, the platform, whether a person can
// answer on standard input) plus the memory size and the home directory.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "prerequisites/tool_environment.h"
#include "shared/context/context.h"

namespace nimbrel::chart::prerequisites {

struct ChartToolEnvironment {
  nimbrel::prerequisites::ToolEnvironment tools;
  std::function<std::uint64_t()> total_memory_bytes;  // 0 when the system does not say
  std::function<std::string()> home_dir;              // empty when unknown

  [[nodiscard]] bool OnPath(const std::string& program) const { return tools.OnPath(program); }
};

// The real machine; the tool checks run under `ctx`.
ChartToolEnvironment DefaultChartToolEnvironment(const shared::Context& ctx);

// Total physical memory from the operating system; 0 when it cannot be read.
std::uint64_t TotalPhysicalMemoryBytes();

}  // namespace nimbrel::chart::prerequisites
