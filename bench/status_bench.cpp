// `nimbrel status` on a large environment: 1,000 applications (one in ten
// not ready, with conditions, an operation, unhealthy resources and warning
// events) read from kubectl's JSON and laid out for the terminal and as the
// document. Goal: at most 100 ms of CPU for reading and laying out.

#include <benchmark/benchmark.h>

#include <string>

#include <fmt/format.h>

#include "chart/providers/argocd/application_state.h"
#include "status/status_document.h"
#include "status/status_layout.h"

namespace {

using namespace nimbrel;

constexpr int kApplications = 1000;

// Builds kubectl-style JSON in which applications 0, 10, 20 and so on are broken. Each application
// lists eight Deployments, d0 to d7, and a broken one has d0 and d1 degraded: 100 broken
// applications, 200 degraded resources.
std::string Listing() {
  std::string out = R"({"apiVersion": "v1", "kind": "List", "items": [)";
  for (int i = 0; i < kApplications; ++i) {
    const bool broken = i % 10 == 0;
    // Doubled braces come out as single ones. The piece ends on a comma inside the open status
    // object, so either the broken fields or the resources can follow it directly.
    out += fmt::format(
        R"({}{{"apiVersion": "argoproj.io/v1alpha1", "kind": "Application",
        "metadata": {{"name": "app-{:04}", "namespace": "argocd", "uid": "u-{}", "resourceVersion": "1"}},
        "spec": {{"project": "default", "source": {{"repoURL": "https://example.invalid/r.git", "path": "apps/{}"}},
                  "destination": {{"server": "https://kubernetes.default.svc", "namespace": "ns-{}"}}}},
        "status": {{"health": {{"status": "{}", "lastTransitionTime": "2024-05-01T10:00:00Z"}},
                    "sync": {{"status": "{}", "revision": "0123456789abcdef"}},
                    "reconciledAt": "2024-05-01T10:00:00Z",)",
        i == 0 ? "" : ",", i, i, i, i, broken ? "Degraded" : "Healthy", broken ? "OutOfSync" : "Synced");
    if (broken) {
      // Appended without fmt::format, so its braces are written once; it also ends on a comma
      // because the resources always come next.
      out += R"("conditions": [{"type": "SyncError", "message": "one or more objects failed to apply"}],
                "operationState": {"phase": "Failed", "message": "the Deployment is invalid"},)";
    }
    out += R"("resources": [)";
    for (int r = 0; r < 8; ++r) {
      out += fmt::format(R"({}{{"kind": "Deployment", "namespace": "ns-{}", "name": "d{}", "group": "apps",
          "version": "v1", "status": "Synced", "health": {{"status": "{}", "message": "0 of 1 ready"}}}})",
                         r == 0 ? "" : ",", i, r, broken && r < 2 ? "Degraded" : "Healthy");
    }
    // Closes the resources array, then status, then the application.
    out += "]}}";
  }
  return out + "]}";
}

// Two events per application, aimed at the resources Listing() names: event 21 goes to d1 in
// ns-10, which belongs to app-0010. The remainder by 60 keeps the minutes of the timestamp valid.
std::string Events() {
  std::string out = R"({"items": [)";
  for (int i = 0; i < kApplications * 2; ++i) {
    out += fmt::format(R"({}{{"type": "Warning", "reason": "BackOff", "message": "restarting failed container {}",
        "lastTimestamp": "2024-05-01T10:{:02}:00Z",
        "involvedObject": {{"kind": "Deployment", "namespace": "ns-{}", "name": "d{}"}}}})",
                       i == 0 ? "" : ",", i, i % 60, i / 2, i % 2);
  }
  return out + "]}";
}

void BM_ReadAndLayOutThousandApplications(benchmark::State& state) {
  // Both inputs are built before the loop, so only reading and laying out are measured.
  const std::string listing = Listing();
  const std::string events = Events();
  size_t lines = 0;
  for (auto _ : state) {
    // Made afresh each round, since the parsed applications are moved into it.
    status::StatusView view;
    view.Target = {.Context = "k3d-dev", .Local = true, .Server = "", .ClusterName = "dev"};
    auto apps = chart::argocd::ParseApplicationStates(listing);
    if (!apps) state.SkipWithError("listing not read");
    (void)chart::argocd::AttachWarningEvents(*apps, events);
    // Moved only after the events are attached, as the move empties the source.
    view.Applications = std::move(*apps);
    // The line count is reported as a counter after the loop, and the document goes through
    // DoNotOptimize, so neither layout can be dropped as unused work.
    lines = status::StatusLines(view, 120).size();
    benchmark::DoNotOptimize(status::StatusDocument(view));
  }
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["input_MiB"] = static_cast<double>(listing.size() + events.size()) / (1 << 20);
}
// Counts the CPU time of the whole process, all threads included, because the goal is set in CPU
// time.
BENCHMARK(BM_ReadAndLayOutThousandApplications)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
