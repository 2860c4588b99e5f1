#include "bootstrap/bootstrap_summary.h"

#include <gtest/gtest.h>

#include "shared/error/ending.h"
#include "shared/json/json.h"

namespace nimbrel::bootstrap {
namespace {

using shared::Ending;
using shared::report::SetupPhase;
using std::chrono::milliseconds;

// Ran the prerequisites (1.5 s), the cluster (250 ms) and ArgoCD (12.0004 s,
// shown to the millisecond); 20 s in all. A run that did not finish was in
// ArgoCD when it stopped.
BootstrapSummary Sample(Ending end) {
  BootstrapSummary summary;
  summary.Cluster = "dev";
  summary.End = end;
  for (size_t i = 0; i < shared::report::kSetupPhases.size(); ++i) {
    summary.Figures.Phases[i].Phase = shared::report::kSetupPhases[i];
  }
  const auto ran = [&](SetupPhase phase, shared::Duration spent) {
    auto& figure = summary.Figures.Phases[static_cast<size_t>(phase)];
    figure.Ran = true;
    figure.Spent = spent;
    summary.Figures.Last = phase;
  };
  ran(SetupPhase::kPrerequisites, milliseconds(1500));
  ran(SetupPhase::kCluster, milliseconds(250));
  ran(SetupPhase::kArgoCD, std::chrono::microseconds(12'000'400));
  summary.Figures.Total = std::chrono::seconds(20);
  if (end != Ending::kFinished) summary.Figures.Current = SetupPhase::kArgoCD;
  return summary;
}

TEST(BootstrapSummary, TextListsEveryPhaseInRunOrderWithItsTime) {
  const std::string text = SummaryText(Sample(Ending::kFinished));
  EXPECT_EQ(text,
            "Bootstrap summary\n"
            "  prerequisites       1.5s  done\n"
            "  cluster            250ms  done\n"
            "  configuration          -  not run\n"
            "  certificates           -  not run\n"
            "  ArgoCD               12s  done\n"
            "  clone                  -  not run\n"
            "  app-of-apps            -  not run\n"
            "  readiness              -  not run\n"
            "  total                20s\n"
            "Environment 'dev' is ready.\n");
}

TEST(BootstrapSummary, TheLastLineSaysHowTheRunEnded) {
  struct Case {
    Ending end;
    const char* last_line;
    const char* argocd_status;
  };
  constexpr const char* kStopped =
      "Bootstrap stopped in the ArgoCD phase. Running the same command again continues from there.";
  const Case cases[] = {
      {Ending::kFailed, kStopped, "failed"},
      {Ending::kInterrupted, kStopped, "failed"},
      {Ending::kTimeLimit, kStopped, "failed"},
      {Ending::kDeadline, kStopped, "failed"},
      {Ending::kOutputClosed, kStopped, "failed"},
      {Ending::kDeclined, "Bootstrap cancelled before the charts were installed.", "declined"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(shared::EndingName(c.end));
    const std::string text = SummaryText(Sample(c.end));
    EXPECT_TRUE(text.ends_with(std::string(c.last_line) + "\n")) << text;
    EXPECT_NE(text.find(std::string("12s  ") + c.argocd_status + "\n"), std::string::npos) << text;
  }

  BootstrapSummary early = Sample(Ending::kFailed);
  early.Figures = {};
  EXPECT_TRUE(SummaryText(early).ends_with(
      "Bootstrap stopped before its first phase. Running the same command again continues from there.\n"));
}

// Stopped between two phases: every phase it entered had finished.
TEST(BootstrapSummary, AStopBetweenPhasesBlamesNone) {
  BootstrapSummary between = Sample(Ending::kInterrupted);
  between.Figures.Current.reset();
  const std::string text = SummaryText(between);
  EXPECT_TRUE(text.ends_with(
      "Bootstrap stopped after the ArgoCD phase. Running the same command again continues from there.\n"))
      << text;
  EXPECT_NE(text.find("12s  done\n"), std::string::npos) << text;
  const auto document = nlohmann::json::parse(SummaryDocument(between));
  EXPECT_EQ(document["failed_phase"], nullptr);
  for (const auto& phase : document["phases"]) EXPECT_NE(phase["status"], "failed") << phase;
}

TEST(BootstrapSummary, TheClusterNameCannotBreakTheTerminalLines) {
  BootstrapSummary summary = Sample(Ending::kFinished);
  summary.Cluster = "dev\n\x1b[2Jevil";
  const std::string text = SummaryText(summary);
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
  EXPECT_NE(text.find("Environment 'dev"), std::string::npos) << text;
  EXPECT_EQ(text.find("\n\n"), std::string::npos) << text;
}

TEST(BootstrapSummary, DocumentCarriesTheSameFigures) {
  struct Case {
    Ending end;
    const char* status;
    nlohmann::json failed_phase;
    const char* argocd_status;
  };
  const Case cases[] = {
      {Ending::kFinished, "succeeded", nullptr, "done"},
      {Ending::kFailed, "failed", "ArgoCD", "failed"},
      {Ending::kInterrupted, "interrupted", "ArgoCD", "failed"},
      {Ending::kDeclined, "declined", "ArgoCD", "declined"},
      {Ending::kDeadline, "deadline", "ArgoCD", "failed"},
      {Ending::kTimeLimit, "time-limit", "ArgoCD", "failed"},
      {Ending::kOutputClosed, "output-closed", "ArgoCD", "failed"},
  };
  for (const auto& c : cases) {
    const std::string text = SummaryDocument(Sample(c.end));
    ASSERT_TRUE(text.ends_with("}\n")) << text;
    const auto document = nlohmann::json::parse(text);
    EXPECT_EQ(document["cluster"], "dev");
    EXPECT_EQ(document["status"], c.status);
    EXPECT_EQ(document["failed_phase"], c.failed_phase);
    EXPECT_EQ(document["already_ready"], false);
    EXPECT_DOUBLE_EQ(document["total_seconds"].get<double>(), 20.0);
    ASSERT_EQ(document["phases"].size(), 8U);
    EXPECT_EQ(document["phases"][0], (nlohmann::json{{"name", "prerequisites"}, {"status", "done"}, {"seconds", 1.5}}));
    EXPECT_EQ(document["phases"][1]["seconds"], 0.25);
    EXPECT_EQ(document["phases"][2],
              (nlohmann::json{{"name", "configuration"}, {"status", "not-run"}, {"seconds", 0.0}}));
    EXPECT_EQ(document["phases"][4]["name"], "ArgoCD");
    EXPECT_EQ(document["phases"][4]["status"], c.argocd_status);
    EXPECT_DOUBLE_EQ(document["phases"][4]["seconds"].get<double>(), 12.0);
  }
}

}  // namespace
}  // namespace nimbrel::bootstrap
