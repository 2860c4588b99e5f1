#include "shared/report/phase_timer.h"

#include <gtest/gtest.h>

namespace nimbrel::shared::report {
namespace {

using std::chrono::seconds;

// A clock the test moves by hand.
struct ManualClock {
  Clock::time_point now{};
  PhaseTimer::Now Reader() {
    return [this] { return now; };
  }
};

Duration Spent(const PhaseFigures& figures, SetupPhase phase) {
  return figures.Phases[static_cast<size_t>(phase)].Spent;
}

TEST(PhaseTimer, EachPhaseSumsItsVisitsAndGapsCountOnlyInTheTotal) {
  ManualClock clock;
  PhaseTimer timer(clock.Reader());
  timer.Enter(SetupPhase::kPrerequisites);
  clock.now += seconds(2);
  timer.Enter(SetupPhase::kCluster);  // ends the prerequisites
  clock.now += seconds(5);
  timer.Enter(SetupPhase::kPrerequisites);  // a second visit adds up
  clock.now += seconds(1);
  timer.Enter(SetupPhase::kArgoCD);
  clock.now += seconds(3);
  timer.Pause();
  clock.now += seconds(10);  // the pause before a retry: no phase's
  timer.Enter(SetupPhase::kArgoCD);
  clock.now += seconds(4);  // still running when the figures are read

  const PhaseFigures figures = timer.Figures();
  EXPECT_EQ(Spent(figures, SetupPhase::kPrerequisites), seconds(3));
  EXPECT_EQ(Spent(figures, SetupPhase::kCluster), seconds(5));
  EXPECT_EQ(Spent(figures, SetupPhase::kArgoCD), seconds(7));
  EXPECT_EQ(figures.Total, seconds(25));
  EXPECT_EQ(figures.Last, SetupPhase::kArgoCD);
  for (const auto& figure : figures.Phases) {
    const bool visited = figure.Phase == SetupPhase::kPrerequisites || figure.Phase == SetupPhase::kCluster ||
                         figure.Phase == SetupPhase::kArgoCD;
    EXPECT_EQ(figure.Ran, visited) << SetupPhaseName(figure.Phase);
    if (!visited) {
      EXPECT_EQ(figure.Spent, Duration::zero()) << SetupPhaseName(figure.Phase);
    }
  }
}

TEST(PhaseTimer, EnterSinceLeaveClaimsTheTimeSinceTheLastPhaseEnded) {
  ManualClock clock;
  PhaseTimer timer(clock.Reader());
  timer.Enter(SetupPhase::kCluster);
  clock.now += seconds(1);
  timer.Leave();
  clock.now += seconds(2);  // a check that turns out to be the readiness phase
  timer.EnterSinceLeave(SetupPhase::kReadiness);
  clock.now += seconds(1);
  // With a phase running it is a plain Enter.
  timer.EnterSinceLeave(SetupPhase::kConfiguration);
  clock.now += seconds(1);

  const PhaseFigures figures = timer.Figures();
  EXPECT_EQ(Spent(figures, SetupPhase::kCluster), seconds(1));
  EXPECT_EQ(Spent(figures, SetupPhase::kReadiness), seconds(3));
  EXPECT_EQ(Spent(figures, SetupPhase::kConfiguration), seconds(1));
}

// The phase a run stopped in is the current one: a paused phase still is,
// a finished one no longer (the run stopped between two phases).
TEST(PhaseTimer, CurrentIsThePhaseEnteredAndNotFinished) {
  PhaseTimer timer;
  EXPECT_EQ(timer.Figures().Current, std::nullopt);
  timer.Enter(SetupPhase::kCluster);
  EXPECT_EQ(timer.Figures().Current, SetupPhase::kCluster);
  timer.Pause();
  EXPECT_EQ(timer.Figures().Current, SetupPhase::kCluster);
  timer.Leave();
  EXPECT_EQ(timer.Figures().Current, std::nullopt);
  EXPECT_EQ(timer.Figures().Last, SetupPhase::kCluster);
  timer.Enter(SetupPhase::kArgoCD);
  timer.Enter(SetupPhase::kClone);
  EXPECT_EQ(timer.Figures().Current, SetupPhase::kClone);
}

TEST(PhaseTimer, AfterAPauseLeaveEndsThePhaseWhereItsClockStopped) {
  ManualClock clock;
  PhaseTimer timer(clock.Reader());
  timer.Enter(SetupPhase::kArgoCD);
  clock.now += seconds(1);
  timer.Pause();
  clock.now += seconds(5);
  timer.Leave();
  timer.EnterSinceLeave(SetupPhase::kReadiness);
  clock.now += seconds(1);
  const PhaseFigures figures = timer.Figures();
  EXPECT_EQ(Spent(figures, SetupPhase::kArgoCD), seconds(1));
  EXPECT_EQ(Spent(figures, SetupPhase::kReadiness), seconds(6));
}

TEST(PhaseMarks, EmptyMarksNothingAndBoundMarksReachTheTimer) {
  const PhaseMarks none;
  none.Enter(SetupPhase::kClone);  // no timer: nothing happens, nothing breaks
  none.Leave();

  auto timer = std::make_shared<PhaseTimer>();
  const PhaseMarks marks(timer);
  marks.Enter(SetupPhase::kClone);
  EXPECT_EQ(timer->Figures().Last, SetupPhase::kClone);
}

}  // namespace
}  // namespace nimbrel::shared::report
