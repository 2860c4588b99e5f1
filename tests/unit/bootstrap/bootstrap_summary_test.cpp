#include "bootstrap/bootstrap_summary.h"

#include <gtest/gtest.h>

#include "shared/error/outcome.h"
#include "shared/json/json.h"

namespace nimbrel::bootstrap {
namespace {

using shared::report::SetupPhase;
using std::chrono::milliseconds;

// Ran the prerequisites (1.5 s), the cluster (250 ms) and ArgoCD (12.0004 s,
// shown to the millisecond); 20 s in all.
BootstrapSummary Sample(BootstrapEnd end) {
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
  return summary;
}

TEST(BootstrapSummary, EndOfTellsOutcomesByKind) {
  EXPECT_EQ(EndOf(shared::Ok()), BootstrapEnd::kSucceeded);
  EXPECT_EQ(EndOf(shared::Fail(shared::Error("helm failed"))), BootstrapEnd::kFailed);
  // Wrapped on the way up, still told by kind, not by text.
  EXPECT_EQ(EndOf(shared::Fail(shared::Wrap("failed to install charts", shared::Interrupted()))),
            BootstrapEnd::kInterrupted);
  EXPECT_EQ(EndOf(shared::Fail(shared::Declined("installation cancelled by user"))), BootstrapEnd::kDeclined);
}

TEST(BootstrapSummary, TextListsEveryPhaseInRunOrderWithItsTime) {
  const std::string text = SummaryText(Sample(BootstrapEnd::kSucceeded));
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
    BootstrapEnd end;
    const char* last_line;
    const char* argocd_status;
  };
  const Case cases[] = {
      {BootstrapEnd::kFailed,
       "Bootstrap stopped in the ArgoCD phase. Running the same command again continues from there.", "failed"},
      {BootstrapEnd::kInterrupted,
       "Bootstrap stopped in the ArgoCD phase. Running the same command again continues from there.", "failed"},
      {BootstrapEnd::kDeclined, "Bootstrap cancelled before the charts were installed.", "done"},
  };
  for (const auto& c : cases) {
    const std::string text = SummaryText(Sample(c.end));
    EXPECT_TRUE(text.ends_with(std::string(c.last_line) + "\n")) << text;
    EXPECT_NE(text.find(std::string("12s  ") + c.argocd_status + "\n"), std::string::npos) << text;
  }

  BootstrapSummary early = Sample(BootstrapEnd::kFailed);
  early.Figures = {};
  EXPECT_TRUE(SummaryText(early).ends_with(
      "Bootstrap stopped before its first phase. Running the same command again continues from there.\n"));
}

TEST(BootstrapSummary, TheClusterNameCannotBreakTheTerminalLines) {
  BootstrapSummary summary = Sample(BootstrapEnd::kSucceeded);
  summary.Cluster = "dev\n\x1b[2Jevil";
  const std::string text = SummaryText(summary);
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
  EXPECT_NE(text.find("Environment 'dev"), std::string::npos) << text;
  EXPECT_EQ(text.find("\n\n"), std::string::npos) << text;
}

TEST(BootstrapSummary, DocumentCarriesTheSameFigures) {
  struct Case {
    BootstrapEnd end;
    const char* status;
    nlohmann::json failed_phase;
    const char* argocd_status;
  };
  const Case cases[] = {
      {BootstrapEnd::kSucceeded, "succeeded", nullptr, "done"},
      {BootstrapEnd::kFailed, "failed", "ArgoCD", "failed"},
      {BootstrapEnd::kInterrupted, "interrupted", "ArgoCD", "failed"},
      {BootstrapEnd::kDeclined, "declined", nullptr, "done"},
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
