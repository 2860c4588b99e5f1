#pragma once
// What the chart prerequisite checks need from the machine, replaceable in
// tests: the tool environment of the prerequisite checks (PATH lookup, a
// quiet executor that never runs dry, the platform, whether a person can
// answer on standard input) plus the memory size, the home directory, and
// running a program with the terminal attached.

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
  // Exit status of the program run in the foreground with our terminal; -1
  // when it could not start or a signal ended it.
  std::function<int(const shared::Context&, const std::string&, const std::vector<std::string>&)> run_attached;

  [[nodiscard]] bool OnPath(const std::string& program) const { return tools.OnPath(program); }
};

// The real machine; the tool checks run under `ctx`.
ChartToolEnvironment DefaultChartToolEnvironment(const shared::Context& ctx);

// Total physical memory from the operating system; 0 when it cannot be read.
std::uint64_t TotalPhysicalMemoryBytes();

}  // namespace nimbrel::chart::prerequisites
