// Arbitrary answers to the queries that estimate how many applications
// app-of-apps will create (kubectl listings, the ArgoCD client's list run in
// the server pod, the Helm values), which a verbose readiness wait makes
// before its first listing. The estimate must come out non-negative, a name
// read from one answer must never reach another command line unless it is a
// valid Kubernetes name, and everything printed must be safe for the
// terminal. The listing itself answers that everything is ready, so the
// wait ends at its first look.
//
// Input: the answers, one per query, separated by NUL bytes, in the order
//   planned applications, app-of-apps source, app-of-apps resources,
//   server pod, client's application list, application names,
//   Helm values, ApplicationSet names.
// An answer starting with byte 0x01 is printed by a command that fails.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "chart/providers/argocd/kubectl_queries.h"
#include "chart/providers/argocd/readiness_wait.h"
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
    listing_ = queries.ListApplications();
  }

  exec::Execution ExecuteWithOptions(const nimbrel::shared::Context&, const exec::ExecuteOptions& options) override {
    // Looking never changes anything, and never leaves the cluster's context.
    if (!options.ReadOnly) std::abort();
    const std::vector<std::string>& args = options.Args;
    exec::Execution out;
    if (args == listing_) {
      out.result.Stdout = "api\tHealthy\tSynced\n";
      return out;
    }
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
  std::vector<std::string> listing_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto& terminal = nimbrel::shared::ui::Terminal::Get();
  terminal.SetColor(false);
  std::string printed;
  const auto previous = terminal.SetSink([&printed](std::string_view text) { printed.append(text); });

  auto executor = std::make_shared<AnsweringExecutor>(SplitAnswers(input));
  // Virtual time: a sleep returns at once, having moved the clock on.
  nimbrel::shared::Clock::duration now{0};
  argocd::WaitClock clock{[&now] { return nimbrel::shared::Clock::time_point(now); },
                          [&now](const nimbrel::shared::Context&, nimbrel::shared::Duration d) {
                            now += std::chrono::duration_cast<nimbrel::shared::Clock::duration>(d);
                            return true;
                          }};
  nimbrel::chart::ChartInstallConfig config;
  config.ClusterName = std::string(kKubeContext).substr(std::string_view("k3d-").size());
  config.Verbose = true;
  config.Silent = true;
  const auto waited =
      argocd::NewManager(executor, {}, clock).WaitForApplications(nimbrel::shared::Context::Background(), config);
  terminal.SetSink(previous);

  if (!waited) std::abort();
  // Every figure the estimate gives is a count: never negative. Only the
  // estimate's own lines are looked at: echoed program output may hold anything.
  static const std::regex kNegativeFigure(R"((^|\n) *(Detected|Found|Estimated) -[0-9]+ (applications|total|ArgoCD))");
  if (std::regex_search(printed, kNegativeFigure)) std::abort();
  if (!nimbrel::fuzz::TerminalSafe(printed, /*newlines=*/true)) std::abort();
  return 0;
}
