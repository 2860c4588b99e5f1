// Costs of the process runner against the bare system calls it wraps:
// start-up overhead per run, and throughput and peak memory on large output.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <benchmark/benchmark.h>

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

  // Peak memory of one run, measured in a fresh child process so earlier runs
  // do not count: the growth of the peak RSS over the output size.
  int fds[2];
  if (::pipe(fds) != 0) return;
  const pid_t pid = ::fork();
  if (pid == 0) {
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    auto run = RealCommandExecutor(false, false)
                   .Execute(Context::Background(), "head", {"-c", std::to_string(bytes), "/dev/zero"});
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    const long grown_kib = after.ru_maxrss - before.ru_maxrss;
    [[maybe_unused]] auto n = ::write(fds[1], &grown_kib, sizeof grown_kib);
    ::_exit(run.result.Stdout.size() == static_cast<size_t>(bytes) ? 0 : 1);
  }
  ::close(fds[1]);
  long grown_kib = 0;
  [[maybe_unused]] auto n = ::read(fds[0], &grown_kib, sizeof grown_kib);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  state.counters["peak_MiB"] = static_cast<double>(grown_kib) / 1024.0;
  state.counters["peak_per_output"] = static_cast<double>(grown_kib) * 1024.0 / static_cast<double>(bytes);
}
BENCHMARK(BM_LargeStdout)->Arg(64)->Arg(128)->Arg(256)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
