// Skaffold configuration discovery speed: the walk over a checkout of about
// 100,000 entries, against `find <root> -name skaffold.yaml -o -name
// skaffold.yml` over the same tree, measured in the same run (warm caches
// for both). Goal: at most 1.2 x find's time (counter ratio_to_find).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "dev/discovery/skaffold_files.h"

namespace {

namespace fs = std::filesystem;

// Spread over 50 group directories, so 100 services each; main removes the whole tree at the end.
constexpr int kServices = 5000;
constexpr int kFilesPerService = 17;  // 5,000 x (service dir + src dir + 17 files) + configurations ~ 95,500

// The static initializer builds the tree on the first call and later calls return the same path.
// main calls it before running benchmarks, which keeps file creation out of the timings. mkdtemp
// replaces the X's in place, so the pattern must be a writable string.
const fs::path& Root() {
  static const fs::path root = [] {
    std::string pattern = (fs::temp_directory_path() / "nimbrel-discovery-bench-XXXXXX").string();
    fs::path dir(::mkdtemp(pattern.data()));
    for (int s = 0; s < kServices; ++s) {
      const fs::path service = dir / fmt::format("group{:02}", s % 50) / fmt::format("svc-{:04}", s);
      fs::create_directories(service / "src");
      for (int f = 0; f < kFilesPerService; ++f) std::ofstream(service / "src" / fmt::format("f{:02}.go", f));
      // Every tenth service gets a configuration, the two spellings taking turns: svc-0000 has
      // .yaml, svc-0010 .yml, svc-0020 .yaml, which makes 500 files to find.
      if (s % 10 == 0) std::ofstream(service / (s % 20 == 0 ? "skaffold.yaml" : "skaffold.yml"));
    }
    return dir;
  }();
  return root;
}

// The error_code overload keeps a failed removal from throwing out of the destructor.
struct RootCleanup {
  ~RootCleanup() {
    std::error_code ec;
    fs::remove_all(Root(), ec);
  }
};

// Best of seven runs, kept for the rest of the process so that both benchmarks use one figure.
// Returns 0 when find exits with an error, which callers must check before dividing.
double FindSeconds() {
  static const double seconds = [] {
    const std::string cmd =
        fmt::format("find '{}' -name skaffold.yaml -o -name skaffold.yml > /dev/null", Root().string());
    double best = 1e9;
    for (int i = 0; i < 7; ++i) {
      const auto start = std::chrono::steady_clock::now();
      if (std::system(cmd.c_str()) != 0) return 0.0;
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
  }();
  return seconds;
}

void BM_FindSkaffoldFiles(benchmark::State& state) {
  const std::string root = Root().string();
  size_t found = 0;
  double best = 1e9;
  for (auto _ : state) {
    // Timed by hand beside the library's own clock, because the ratio sets best run against best
    // run.
    const auto start = std::chrono::steady_clock::now();
    found = nimbrel::dev::discovery::FindSkaffoldYamlFiles(root).size();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["files"] = static_cast<double>(found);
  const double find = FindSeconds();
  if (find > 0) {
    state.counters["find_ms"] = find * 1e3;
    state.counters["best_ms"] = best * 1e3;
    state.counters["ratio_to_find"] = best / find;
  }
}
BENCHMARK(BM_FindSkaffoldFiles)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Find(benchmark::State& state) {
  // FindSeconds already repeats the command, so a single iteration just reports its figure.
  for (auto _ : state) state.SetIterationTime(FindSeconds());
}
BENCHMARK(BM_Find)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // A local of main, so it is destroyed before static objects and the path held by Root() is still
  // valid.
  const RootCleanup cleanup;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  (void)Root();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
