// Arbitrary answers to the queries that estimate how many applications
// app-of-apps will create (kubectl listings, the ArgoCD client's list run in
// the server pod, the Helm values). The estimate must come out non-negative,
// a name read from one answer must never reach another command line unless
// it is a valid Kubernetes name, and everything printed must be safe for the
// terminal.
//
// Input: the answers, one per query, separated by NUL bytes, in the order
//   planned applications, app-of-apps source, app-of-apps resources,
//   server pod, client's application list, application names,
//   Helm values, ApplicationSet names.
// An answer starting with byte 0x01 is printed by a command that fails.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "chart/providers/argocd/kubectl_queries.h"
#include "chart/providers/argocd/manager.h"
#include "shared/ui/terminal.h"
#include "terminal_safe.h"

namespace {

namespace argocd = nimbrel::chart::argocd;
namespace exec = nimbrel::shared::exec;

constexpr const char* kKubeContext = "k3d-fuzz";
constexpr size_t kAnswers = 8;
constexpr size_t kClientList = 4;  // the one answer whose query names a pod

struct Answer {
  std::string_view output;
  bool fails = false;
};

std::array<Answer, kAnswers> SplitAnswers(std::string_view input) {
  std::array<Answer, kAnswers> answers{};
  for (Answer& answer : answers) {
    const size_t end = input.find('\0');
    answer.output = input.substr(0, end);
    if (!answer.output.empty() && answer.output.front() == '\x01') {
      answer.fails = true;
      answer.output.remove_prefix(1);
    }
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + 1);
  }
  return answers;
}

class AnsweringExecutor : public exec::CommandExecutor {
 public:
  explicit AnsweringExecutor(const std::array<Answer, kAnswers>& answers) : answers_(answers) {
    const argocd::KubectlQueries queries(kKubeContext);
    known_ = {queries.PlannedApplications(), queries.AppOfAppsSource(), queries.AppOfAppsResources(),
              queries.ServerPod(),           {},                        queries.ApplicationNames(),
              queries.HelmAppOfAppsValues(), queries.ApplicationSetNames()};
  }

  exec::Execution ExecuteWithOptions(const nimbrel::shared::Context&, const exec::ExecuteOptions& options) override {
    // Looking never changes anything, and never leaves the cluster's context.
    if (!options.ReadOnly) std::abort();
    const std::vector<std::string>& args = options.Args;
    size_t index = kAnswers;
    if (args.size() > 5 && args[4] == "exec") {
      const std::string& pod = args[5];
      if (pod.empty() || pod.front() == '-' || !argocd::IsKubernetesName(pod)) std::abort();
      if (args != argocd::KubectlQueries(kKubeContext).ArgoCliApps(pod)) std::abort();
      index = kClientList;
    } else {
      for (size_t i = 0; i < kAnswers; ++i) {
        if (args == known_[i]) index = i;
      }
    }
    if (index == kAnswers) std::abort();  // a query this target does not know
    exec::Execution out;
    out.result.Stdout = std::string(answers_[index].output);
    if (answers_[index].fails) {
      out.result.ExitCode = 1;
      out.status = nimbrel::shared::Fail("exit status 1");
    }
    return out;
  }

 private:
  std::array<Answer, kAnswers> answers_;
  std::array<std::vector<std::string>, kAnswers> known_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto& terminal = nimbrel::shared::ui::Terminal::Get();
  terminal.SetColor(false);
  std::string printed;
  const auto previous = terminal.SetSink([&printed](std::string_view text) { printed.append(text); });

  auto executor = std::make_shared<AnsweringExecutor>(SplitAnswers(input));
  argocd::Manager manager = argocd::NewManager(executor);
  const int expected = manager.getTotalExpectedApplications(nimbrel::shared::Context::Background(),
                                                            argocd::KubectlQueries(kKubeContext), /*verbose=*/true);
  terminal.SetSink(previous);

  if (expected < 0) std::abort();
  // A figure is only ever given together with the line that says where it came from.
  if (expected > 0 && printed.find(std::to_string(expected)) == std::string::npos) std::abort();
  if (!nimbrel::fuzz::TerminalSafe(printed, /*newlines=*/true)) std::abort();
  return 0;
}
