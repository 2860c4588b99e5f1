// Test-only: runs the ArgoCD readiness wait (verbose, non-interactive) with
// the real command executor, so whatever kubectl is first on PATH answers its
// queries, but on a virtual clock: the 30-second delay and the ten minutes
// before the first stuck diagnostics pass in an instant, while every kubectl
// run still takes its real time.
//
//   readiness_driver <cluster> <poll seconds> <timeout seconds>
//
// Exits 0 when every application became ready, else prints "Error: <message>"
// and exits 1.

#include <atomic>
#include <chrono>
#include <iostream>
#include <string>

#include "chart/providers/argocd/readiness_wait.h"
#include "shared/exec/real_command_executor.h"

namespace argocd = nimbrel::chart::argocd;
namespace shared = nimbrel::shared;

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: readiness_driver <cluster> <poll seconds> <timeout seconds>\n";
    return 64;
  }
  nimbrel::chart::ChartInstallConfig config;
  config.ClusterName = argv[1];
  config.Verbose = true;
  config.Silent = true;
  argocd::WaitTimings timings;
  timings.PollInterval = std::chrono::seconds(std::stol(argv[2]));
  timings.Timeout = std::chrono::seconds(std::stol(argv[3]));

  // Time moves only when the wait sleeps, by exactly the tick it asked for.
  auto virtual_now = std::make_shared<std::atomic<shared::Clock::rep>>(0);
  argocd::WaitClock clock;
  clock.Now = [virtual_now] { return shared::Clock::time_point(shared::Clock::duration(virtual_now->load())); };
  clock.Sleep = [virtual_now](const shared::Context& ctx, shared::Duration d) {
    virtual_now->fetch_add(std::chrono::duration_cast<shared::Clock::duration>(d).count());
    return !ctx.done();
  };

  auto manager = argocd::NewManager(shared::exec::NewRealCommandExecutor(false, false), timings, clock);
  const auto ctx = shared::Context::Background();
  if (auto status = manager.WaitForApplications(ctx, config); !status) {
    std::cout << "Error: " << status.error().message() << "\n";
    return 1;
  }
  return 0;
}
