// Test-only: the preflight of an installation on a cluster nimbrel did not
// create, with the real command executor, so whatever kubectl is first on
// PATH asks the cluster, until the installation and the doctor call it.
//
//   preflight_driver <kube context> [<ingress class> | -]
//
// A second argument asks for an ingress (of that class; "-": of any class).
// Prints one line per check, "<state> <name>: <detail>", and one "  - <item>"
// line per item. Exits 0 when the cluster may be installed on; else prints
// "Error: <message>" and exits 1, with "ending: <ending>" after it when the
// preflight itself ended (a time limit, an interruption). Honours the
// programs' time limits' test seam (NIMBREL_TEST_TIME_LIMITS).

#include <cstdlib>
#include <iostream>
#include <string>

#include "chart/models/chart_install_config.h"
#include "chart/prerequisites/memory_checker.h"
#include "cmd/run_context.h"
#include "kube/preflight.h"
#include "shared/error/ending.h"
#include "shared/exec/real_command_executor.h"

namespace kube = nimbrel::kube;
namespace shared = nimbrel::shared;

namespace {

const char* StateWord(kube::CheckState state) {
  switch (state) {
    case kube::CheckState::kOk:
      return "ok";
    case kube::CheckState::kWarning:
      return "warning";
    case kube::CheckState::kProblem:
      return "problem";
    case kube::CheckState::kSkipped:
      return "skipped";
  }
  return "?";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: preflight_driver <kube context> [<ingress class> | -]\n";
    return 64;
  }
  auto limits = nimbrel::cmd::TimeLimitsFromEnvironment(std::getenv("NIMBREL_TEST_TIME_LIMITS"));
  if (!limits) {
    std::cout << "Error: " << limits.error().message() << "\n";
    return 64;
  }
  const shared::Context ctx = shared::exec::WithTimeLimits(shared::Context::Background(), *limits);

  kube::PreflightOptions options;
  options.kube_context = argv[1];
  options.argocd_namespace = std::string(nimbrel::chart::kArgoCDNamespace);
  options.required_memory_bytes = static_cast<std::uint64_t>(nimbrel::chart::prerequisites::kRecommendedMemoryMB) *
                                  nimbrel::chart::prerequisites::kBytesPerMB;
  if (argc == 3) {
    const std::string wanted = argv[2];
    options.ingress =
        nimbrel::config::IngressRequest{"deployment.oss.ingress.localhost.enabled", wanted == "-" ? "" : wanted,
                                        "deployment.oss.ingress.localhost.className"};
  }

  const auto executor = shared::exec::NewRealCommandExecutor(false, false);
  const auto report = kube::Preflight(ctx, *executor, options);
  if (!report) {
    std::cout << "Error: " << report.error().message() << "\n"
              << "ending: " << shared::EndingName(shared::EndingOf(report.error())) << "\n";
    return 1;
  }
  for (const auto& check : report->checks) {
    std::cout << StateWord(check.state) << " " << check.name << ": " << check.detail << "\n";
    for (const auto& item : check.items) std::cout << "  - " << item << "\n";
  }
  if (auto passed = kube::RequirePassed(*report); !passed) {
    std::cout << "Error: " << passed.error().message() << "\n";
    return 1;
  }
  return 0;
}
