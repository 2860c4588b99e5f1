/*
 * Turns the environment's byte count into whole megabytes and compares it with the recommended
 * amount.
 */
#include "chart/prerequisites/memory_checker.h"

#include <fmt/format.h>

namespace nimbrel::chart::prerequisites {

std::int64_t MemoryChecker::GetTotalMemoryMB() const {
  // An unset callable counts as unknown memory, and the resulting 0 reads as insufficient.
  const std::uint64_t bytes = env_.total_memory_bytes ? env_.total_memory_bytes() : 0;
  // Rounds down: 16106127359 bytes, one short of 15360 MB, gives 15359 and is not sufficient.
  return static_cast<std::int64_t>(bytes / kBytesPerMB);
}

MemoryInfo MemoryChecker::GetMemoryInfo() const {
  const std::int64_t current = GetTotalMemoryMB();
  return MemoryInfo{current, kRecommendedMemoryMB, current >= kRecommendedMemoryMB};
}

std::string MemoryChecker::GetInstallHelp() const {
  return fmt::format(
      "Memory: {} MB available, {} MB recommended. Consider adding more RAM or increasing virtual memory",
      GetTotalMemoryMB(), kRecommendedMemoryMB);
}

}  // namespace nimbrel::chart::prerequisites
