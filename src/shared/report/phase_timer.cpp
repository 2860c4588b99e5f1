#include "shared/report/phase_timer.h"

namespace nimbrel::shared::report {

std::string_view SetupPhaseName(SetupPhase phase) {
  switch (phase) {
    case SetupPhase::kPrerequisites:
      return "prerequisites";
    case SetupPhase::kCluster:
      return "cluster";
    case SetupPhase::kConfiguration:
      return "configuration";
    case SetupPhase::kCertificates:
      return "certificates";
    case SetupPhase::kArgoCD:
      return "ArgoCD";
    case SetupPhase::kClone:
      return "clone";
    case SetupPhase::kAppOfApps:
      return "app-of-apps";
    case SetupPhase::kReadiness:
      return "readiness";
  }
  return "unknown";
}

PhaseTimer::PhaseTimer(Now now) : now_(std::move(now)), start_(now_()) {
  for (size_t i = 0; i < kSetupPhases.size(); ++i) figures_.Phases[i].Phase = kSetupPhases[i];
}

void PhaseTimer::Enter(SetupPhase phase) {
  Leave();
  figures_.Last = phase;
  figures_.Phases[static_cast<size_t>(phase)].Ran = true;
  entered_ = now_();
}

void PhaseTimer::Leave() {
  if (!entered_ || !figures_.Last) return;
  const auto now = now_();
  figures_.Phases[static_cast<size_t>(*figures_.Last)].Spent += now - *entered_;
  entered_.reset();
  left_ = now;
}

void PhaseTimer::EnterSinceLeave(SetupPhase phase) {
  const auto since = entered_ ? std::nullopt : left_;
  Enter(phase);
  if (since) entered_ = since;
}

PhaseFigures PhaseTimer::Figures() const {
  PhaseFigures figures = figures_;
  const auto now = now_();
  if (entered_ && figures.Last) figures.Phases[static_cast<size_t>(*figures.Last)].Spent += now - *entered_;
  figures.Total = now - start_;
  return figures;
}

}  // namespace nimbrel::shared::report
