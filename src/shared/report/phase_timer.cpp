/*
 * Adds up the time spent in each setup phase from marks made during a run. Enter opens an interval
 * by setting entered_, Pause closes it into the phase's Spent, and Leave is a pause that also
 * clears Current.
 */
#include "shared/report/phase_timer.h"

namespace nimbrel::shared::report {

std::string_view SetupPhaseName(SetupPhase phase) {
  // In the order of kSetupPhases.
  static constexpr std::array<std::string_view, kSetupPhases.size()> kNames = {
      "prerequisites", "cluster", "configuration", "certificates", "ArgoCD", "clone", "app-of-apps", "readiness",
  };
  return kNames.at(static_cast<size_t>(phase));
}

PhaseTimer::PhaseTimer(Now now) : now_(std::move(now)), start_(now_()) {
  // The other methods index Phases by the enum's value, so kSetupPhases must keep the enum's
  // order.
  for (size_t i = 0; i < kSetupPhases.size(); ++i) figures_.Phases[i].Phase = kSetupPhases[i];
}

void PhaseTimer::Enter(SetupPhase phase) {
  Leave();
  figures_.Last = phase;
  figures_.Current = phase;
  figures_.Phases[static_cast<size_t>(phase)].Ran = true;
  entered_ = now_();
}

void PhaseTimer::Leave() {
  Pause();
  figures_.Current.reset();
}

// A phase finished after a pause ended when its clock stopped.
void PhaseTimer::Pause() {
  if (!entered_ || !figures_.Current) return;
  const auto now = now_();
  figures_.Phases[static_cast<size_t>(*figures_.Current)].Spent += now - *entered_;
  entered_.reset();
  left_ = now;
}

void PhaseTimer::EnterSinceLeave(SetupPhase phase) {
  // Read before Enter, which sets Current. With a phase left at 10 s and this call at 13 s, the
  // new phase starts with 3 s counted.
  const auto since = figures_.Current ? std::nullopt : left_;
  Enter(phase);
  if (since) entered_ = since;
}

PhaseFigures PhaseTimer::Figures() const {
  PhaseFigures figures = figures_;
  const auto now = now_();
  if (entered_ && figures.Current) figures.Phases[static_cast<size_t>(*figures.Current)].Spent += now - *entered_;
  figures.Total = now - start_;
  return figures;
}

}  // namespace nimbrel::shared::report
