/*
 * Shares one spinner between the waiting thread and a worker that sleeps until the context ends
 * and then stops it. Silent mode creates neither, which turns the other methods into no-ops.
 */
#include "chart/providers/argocd/progress_display.h"

#include "shared/ui/terminal.h"

namespace nimbrel::chart::argocd {

ProgressDisplay::ProgressDisplay(const shared::Context& wait_ctx, bool silent)
    : worker_ctx_(shared::WithCancel(wait_ctx)) {
  if (silent) {
    shared::ui::Info(kInstallingText);
    return;
  }
  spinner_.emplace(std::string(kInstallingText), /*show_timer=*/true);
  worker_ = std::thread([this, ctx = worker_ctx_.first] {
    // WaitFor returns false once the context has ended; a full 24 hours just starts another sleep.
    while (ctx.WaitFor(std::chrono::hours(24))) {
    }
    Stop();
  });
}

ProgressDisplay::~ProgressDisplay() {
  Stop();
  // Wakes the worker from its long sleep; without this the join could block until the wait's own
  // context ends.
  worker_ctx_.second();
  if (worker_.joinable()) worker_.join();
}

void ProgressDisplay::SetText(std::string text) {
  std::lock_guard lock(mutex_);
  if (spinner_ && !stopped_ && spinner_->IsActive()) spinner_->UpdateText(std::move(text));
}

void ProgressDisplay::Stop() {
  std::lock_guard lock(mutex_);
  if (!spinner_ || stopped_ || !spinner_->IsActive()) return;
  spinner_->Stop();
  stopped_ = true;
}

void ProgressDisplay::Fail(std::string_view text) {
  std::lock_guard lock(mutex_);
  if (!spinner_ || stopped_ || !spinner_->IsActive()) return;
  spinner_->Fail(text);
  stopped_ = true;
}

}  // namespace nimbrel::chart::argocd
