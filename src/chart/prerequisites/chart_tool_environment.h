#pragma once
// What the chart prerequisite checks need from the machine, replaceable in
// tests: the cluster checks' tool environment (PATH lookup, a quiet executor
// that never runs dry, the platform) plus the memory size, the home
// directory and whether a person can answer on standard input.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cluster/prerequisites/tool_environment.h"
#include "shared/context/context.h"

namespace nimbrel::chart::prerequisites {

struct ChartToolEnvironment {
  cluster::ToolEnvironment tools;
  std::function<std::uint64_t()> total_memory_bytes;  // 0 when the system does not say
  std::function<std::string()> home_dir;              // empty when unknown
  std::function<bool()> stdin_is_terminal;

  [[nodiscard]] bool OnPath(const std::string& program) const { return tools.OnPath(program); }
  // On PATH and exits with status 0 (a read-only query).
  [[nodiscard]] bool Runs(const shared::Context& ctx, const std::string& program,
                          std::vector<std::string> args) const;
  // Homebrew can install tools here (macOS, or Linux with Homebrew).
  [[nodiscard]] bool HasHomebrew() const { return OnPath("brew"); }
};

// The real machine; the tool checks run under `ctx`.
ChartToolEnvironment DefaultChartToolEnvironment(const shared::Context& ctx);

// Total physical memory from the operating system; 0 when it cannot be read.
std::uint64_t TotalPhysicalMemoryBytes();

}  // namespace nimbrel::chart::prerequisites
