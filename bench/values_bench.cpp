// Helm values file speed: load, apply the wizard's answers and write a file
// of 10,000 keys, against python3-yaml's safe_load plus safe_dump of the same
// file measured in the same run. Goal: at most 0.3 x python's time.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "config/helm_values_modifier.h"

namespace {

namespace fs = std::filesystem;
using nimbrel::config::ChartConfiguration;
using nimbrel::config::HelmValuesModifier;

constexpr int kSections = 100;
constexpr int kKeysPerSection = 100;  // 10,000 keys in all

// Created on first use and shared by the input file and both outputs. mkdtemp fills in the X's
// inside the string, hence the non-const data().
const fs::path& Dir() {
  static const fs::path dir = [] {
    std::string pattern = (fs::temp_directory_path() / "nimbrel-values-bench-XXXXXX").string();
    return fs::path(::mkdtemp(pattern.data()));
  }();
  return dir;
}

// A values file shaped like real ones: nested sections, texts that need
// quotes, numbers, booleans, lists and a multi-line text.
const std::string& InputPath() {
  // Written once per process, so the modifier and python read the very same file.
  static const std::string path = [] {
    std::string out;
    out += "deployment:\n  oss:\n    repository: {branch: main}\n";
    for (int s = 0; s < kSections; ++s) {
      out += fmt::format("service{:03}:\n", s);
      for (int k = 0; k < kKeysPerSection; ++k) {
        // The key number picks the kind of value. With 100 keys, kinds 0 to 3 occur 17 times in
        // each section and the last two 16 times.
        switch (k % 6) {
          case 0: out += fmt::format("  key{:03}: value-{}-{}\n", k, s, k); break;
          case 1: out += fmt::format("  key{:03}: {}\n", k, s * 1000 + k); break;
          // Section 3, key 7 gives the number 3007.
          case 2: out += fmt::format("  key{:03}: \"{}\"\n", k, k % 2 == 0 ? "yes" : "0x1F"); break;
          case 3: out += fmt::format("  key{:03}: {}\n", k, k % 2 == 0 ? "true" : "false"); break;
          case 4: out += fmt::format("  key{:03}: [a, {}, \"c d\"]\n", k, k); break;
          // A block text: its lines are indented four spaces, deeper than the key's two, which is
          // what makes them part of the value.
          default: out += fmt::format("  key{:03}: |\n    line one {}\n    line two\n", k, k); break;
        }
      }
    }
    std::string p = (Dir() / "values.yaml").string();
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before its path is handed out.
    std::ofstream(p) << out;
    return p;
  }();
  return path;
}

ChartConfiguration Answers() {
  ChartConfiguration c;
  c.DeploymentMode = nimbrel::config::DeploymentMode{"saas"};
  c.DockerRegistry = nimbrel::config::DockerRegistryConfig{"user", "token", "someone@example.com"};
  c.SaaSConfig = nimbrel::config::SaaSConfig{"repo", "config", "main", "main"};
  return c;
}

// Seconds per safe_load + safe_dump in python3-yaml, best of a few runs.
double PythonSeconds() {
  // Runs python once and keeps the figure. The script times itself and prints its best of three
  // rounds, so interpreter start-up and the yaml import stay out of it.
  static const double seconds = [] {
    // The shell sees the script inside single quotes, so the script itself may use only double
    // quotes. The two paths arrive as sys.argv[1] and sys.argv[2].
    std::string cmd = fmt::format(
        "/usr/bin/python3 -c 'import sys, time, yaml\n"
        "best = 1e9\n"
        "for _ in range(3):\n"
        "    t = time.perf_counter()\n"
        "    with open(sys.argv[1]) as f: data = yaml.safe_load(f)\n"
        "    with open(sys.argv[2], \"w\") as f: yaml.safe_dump(data, f, indent=4)\n"
        "    best = min(best, time.perf_counter() - t)\n"
        "print(best)' '{}' '{}'",
        InputPath(), (Dir() / "python-out.yaml").string());
    FILE* pipe = ::popen(cmd.c_str(), "r");
    double result = 0;
    if (pipe != nullptr) {
      // If python or its yaml module is missing, no number is printed and the result is 0, meaning
      // there is nothing to compare with.
      if (std::fscanf(pipe, "%lf", &result) != 1) result = 0;
      ::pclose(pipe);
    }
    return result;
  }();
  return seconds;
}

void BM_LoadApplyWrite(benchmark::State& state) {
  const HelmValuesModifier modifier;
  const ChartConfiguration answers = Answers();
  const std::string out = (Dir() / "out.yaml").string();
  double total = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto tree = modifier.LoadExistingValues(InputPath());
    // The steps run in this order and stop at the first failure, so a tree that did not load is
    // not dereferenced. A failure ends the benchmark before any ratio is reported.
    if (!tree || !modifier.ApplyConfiguration(*tree, answers) || !modifier.WriteValues(*tree, out)) {
      state.SkipWithError("values round failed");
      return;
    }
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  double python = PythonSeconds();
  if (python > 0) {
    state.counters["python_ms"] = python * 1e3;
    // The mean round of the modifier over python's best round: 30 ms against 100 ms gives 0.3,
    // just within the goal.
    state.counters["ratio_to_python"] = (total / static_cast<double>(state.iterations())) / python;
  }
}
BENCHMARK(BM_LoadApplyWrite)->Unit(benchmark::kMillisecond);

void BM_PythonSafeLoadDump(benchmark::State& state) {
  // Reports the stored figure as manual time, so one iteration is enough and python is not started
  // again.
  for (auto _ : state) state.SetIterationTime(PythonSeconds());
}
BENCHMARK(BM_PythonSafeLoadDump)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
