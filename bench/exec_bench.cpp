// Costs of the process runner against the bare system calls it wraps:
// start-up overhead per run, and throughput and peak memory on large output.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <benchmark/benchmark.h>

#include "peak_memory.h"
#include "shared/exec/real_command_executor.h"

namespace {

using nimbrel::shared::Context;
using nimbrel::shared::exec::RealCommandExecutor;

constexpr int kRuns = 500;

void BM_TrueBareSpawn(benchmark::State& state) {
  char arg0[] = "/bin/true";
  char* argv[] = {arg0, nullptr};
  for (auto _ : state) {
    pid_t pid = -1;
    if (::posix_spawn(&pid, "/bin/true", nullptr, nullptr, argv, environ) != 0) state.SkipWithError("spawn");
    int status = 0;
    ::waitpid(pid, &status, 0);
    benchmark::DoNotOptimize(status);
  }
}
BENCHMARK(BM_TrueBareSpawn)->Iterations(kRuns)->Unit(benchmark::kMicrosecond);

void BM_TrueThroughExecutor(benchmark::State& state) {
  RealCommandExecutor executor(false, false);
  const auto ctx = Context::Background();
  for (auto _ : state) {
    auto run = executor.Execute(ctx, "/bin/true");
    if (!run.ok()) state.SkipWithError("run failed");
    benchmark::DoNotOptimize(run);
  }
}
BENCHMARK(BM_TrueThroughExecutor)->Iterations(kRuns)->Unit(benchmark::kMicrosecond);

void BM_LargeStdout(benchmark::State& state) {
  const int64_t bytes = state.range(0) << 20;
  RealCommandExecutor executor(false, false);
  for (auto _ : state) {
    auto run = executor.Execute(Context::Background(), "head", {"-c", std::to_string(bytes), "/dev/zero"});
    if (static_cast<int64_t>(run.result.Stdout.size()) != bytes) state.SkipWithError("short output");
  }
  state.SetBytesProcessed(state.iterations() * bytes);

  // Peak memory of one run: the growth of the peak RSS over the output size.
  const auto grown_kib = PeakGrowthKiB([&] {
    auto run = RealCommandExecutor(false, false)
                   .Execute(Context::Background(), "head", {"-c", std::to_string(bytes), "/dev/zero"});
    return run.result.Stdout.size() == static_cast<size_t>(bytes);
  });
  if (!grown_kib) return state.SkipWithError("measuring run failed");
  state.counters["peak_MiB"] = static_cast<double>(*grown_kib) / 1024.0;
  state.counters["peak_per_output"] = static_cast<double>(*grown_kib) * 1024.0 / static_cast<double>(bytes);
}
// Wall-clock time: the program writing and us reading run side by side, and
// the time spent waiting for each other counts.
BENCHMARK(BM_LargeStdout)->Arg(64)->Arg(128)->Arg(256)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
