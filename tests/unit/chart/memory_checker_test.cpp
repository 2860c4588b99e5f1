#include <gtest/gtest.h>

#include "chart/prerequisites/memory_checker.h"
#include "unit/chart/chart_machine.h"

namespace nimbrel::chart::prerequisites {
namespace {

constexpr std::uint64_t kMB = 1048576;

TEST(MemoryCheckerTest, Boundary) {
  FakeMachine machine;
  auto env = machine.ChartEnv();
  machine.memory_bytes = 15359 * kMB + (kMB - 1);
  EXPECT_EQ(MemoryChecker(env).GetMemoryInfo().CurrentMB, 15359);
  EXPECT_FALSE(MemoryChecker(env).GetMemoryInfo().Sufficient);
  machine.memory_bytes = 15360 * kMB;
  EXPECT_TRUE(MemoryChecker(env).GetMemoryInfo().Sufficient);
  machine.memory_bytes = 0;
  EXPECT_EQ(MemoryChecker(env).GetInstallHelp(),
            "Memory: 0 MB available, 15360 MB recommended. Consider adding more RAM or increasing virtual memory");
}

TEST(MemoryProbeTest, ReadsThePhysicalMemory) {
  const std::uint64_t bytes = TotalPhysicalMemoryBytes();
  EXPECT_GT(bytes, 64 * kMB);
  EXPECT_LT(bytes, std::uint64_t{1} << 50);
  const ChartToolEnvironment env = DefaultChartToolEnvironment(shared::Context::Background());
  EXPECT_EQ(MemoryChecker(env).GetMemoryInfo().CurrentMB, static_cast<std::int64_t>(bytes / kMB));
}

}  // namespace
}  // namespace nimbrel::chart::prerequisites
