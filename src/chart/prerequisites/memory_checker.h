#pragma once
// Physical memory against what a full platform deployment needs. Memory is
// only ever a warning: it never blocks an installation.

#include <cstdint>
#include <string>

#include "chart/prerequisites/chart_tool_environment.h"

namespace nimbrel::chart::prerequisites {

inline constexpr std::int64_t kRecommendedMemoryMB = 15360;
inline constexpr std::uint64_t kBytesPerMB = 1048576;

struct MemoryInfo {
  std::int64_t CurrentMB = 0;
  std::int64_t RecommendedMB = kRecommendedMemoryMB;
  bool Sufficient = false;
};

class MemoryChecker {
 public:
  explicit MemoryChecker(const ChartToolEnvironment& env) : env_(env) {}
  // Reads the memory anew on every call.
  [[nodiscard]] MemoryInfo GetMemoryInfo() const;
  // "Memory: <current> MB available, 15360 MB recommended. ..."
  [[nodiscard]] std::string GetInstallHelp() const;
  // Total physical memory in whole MB; 0 when it cannot be read.
  [[nodiscard]] std::int64_t GetTotalMemoryMB() const;

 private:
  const ChartToolEnvironment& env_;
};

}  // namespace nimbrel::chart::prerequisites
