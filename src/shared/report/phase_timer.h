#pragma once
// Where the time of setting up an environment goes: the cluster and chart
// code marks the phase it enters and the one it finishes, the bootstrap sums
// the phases up at the end and names the one a run stopped in.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "shared/context/context.h"

namespace nimbrel::shared::report {

// In the order a run goes through them.
enum class SetupPhase {
  kPrerequisites,
  kCluster,
  kConfiguration,
  kCertificates,
  kArgoCD,
  kClone,
  kAppOfApps,
  kReadiness,
};
inline constexpr std::array kSetupPhases = {
    SetupPhase::kPrerequisites, SetupPhase::kCluster, SetupPhase::kConfiguration, SetupPhase::kCertificates,
    SetupPhase::kArgoCD,        SetupPhase::kClone,   SetupPhase::kAppOfApps,     SetupPhase::kReadiness,
};

// "prerequisites", "cluster", "configuration", "certificates", "ArgoCD",
// "clone", "app-of-apps", "readiness".
std::string_view SetupPhaseName(SetupPhase phase);

struct PhaseFigure {
  SetupPhase Phase = SetupPhase::kPrerequisites;
  bool Ran = false;   // entered at least once
  Duration Spent{0};  // over every visit (a phase runs again on a retry)
};

struct PhaseFigures {
  std::array<PhaseFigure, kSetupPhases.size()> Phases;  // every phase, in run order
  Duration Total{0};                                    // from the timer's start, waits between phases included
  std::optional<SetupPhase> Last;                       // the last phase entered
  // The phase the run is in: entered and not finished, a paused one
  // included. Nothing between two phases.
  std::optional<SetupPhase> Current;
};

// Time spent between phases and in pauses (the wait before a retry) counts
// only in the total. A phase is finished when the next one is entered or it
// is left; a paused phase is still the one the run is in, so a run that
// stops during the pause stopped in it. Marks come from one thread.
class PhaseTimer {
 public:
  using Now = std::function<Clock::time_point()>;
  explicit PhaseTimer(Now now = [] { return Clock::now(); });

  // Finishes the current phase, if any, and starts `phase`.
  void Enter(SetupPhase phase);
  // Finishes the current phase, if any.
  void Leave();
  // Stops the clock of the current phase without finishing it; the next
  // Enter (the retry) starts it again.
  void Pause();
  // Starts `phase` as of the last Leave (a check between phases turned out
  // to belong to it); as Enter when a phase is current or none was left.
  void EnterSinceLeave(SetupPhase phase);
  // The figures so far; a running phase counts up to now.
  [[nodiscard]] PhaseFigures Figures() const;

 private:
  Now now_;
  Clock::time_point start_;
  PhaseFigures figures_;
  std::optional<Clock::time_point> entered_;
  std::optional<Clock::time_point> left_;
};

// What code that may run inside a bootstrap marks its phases with; an empty
// one (the default: `chart install`, `cluster create`) marks nothing.
class PhaseMarks {
 public:
  PhaseMarks() = default;
  explicit PhaseMarks(std::shared_ptr<PhaseTimer> timer) : timer_(std::move(timer)) {}
  void Enter(SetupPhase phase) const {
    if (timer_) timer_->Enter(phase);
  }
  void Leave() const {
    if (timer_) timer_->Leave();
  }
  void Pause() const {
    if (timer_) timer_->Pause();
  }
  void EnterSinceLeave(SetupPhase phase) const {
    if (timer_) timer_->EnterSinceLeave(phase);
  }

 private:
  std::shared_ptr<PhaseTimer> timer_;
};

}  // namespace nimbrel::shared::report
