/*
 * Asks the operating system for the physical memory size and bundles that, the home directory
 * lookup and the default tool environment into the struct the chart checks read. The two lookups
 * run at each call, not when the struct is built.
 */
#include "chart/prerequisites/chart_tool_environment.h"

#include <unistd.h>

#ifdef __APPLE__
#include <sys/sysctl.h>
#include <sys/types.h>
#endif

#include "shared/system/paths.h"

namespace nimbrel::chart::prerequisites {

std::uint64_t TotalPhysicalMemoryBytes() {
#ifdef __APPLE__
  std::uint64_t bytes = 0;
  size_t length = sizeof(bytes);
  if (::sysctlbyname("hw.memsize", &bytes, &length, nullptr, 0) != 0) return 0;
  return bytes;
#else
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGE_SIZE);
  // sysconf answers -1 on failure; cast to unsigned unchecked, that would turn into a huge size
  // instead of 0.
  if (pages <= 0 || page_size <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
#endif
}

ChartToolEnvironment DefaultChartToolEnvironment(const shared::Context& ctx) {
  ChartToolEnvironment env;
  env.tools = nimbrel::prerequisites::DefaultToolEnvironment(ctx);
  env.total_memory_bytes = [] { return TotalPhysicalMemoryBytes(); };
  env.home_dir = [] { return shared::system::HomeDir(); };
  return env;
}

}  // namespace nimbrel::chart::prerequisites
