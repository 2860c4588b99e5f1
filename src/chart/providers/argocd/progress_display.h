#pragma once
// The spinner of the readiness wait. A worker stops it as soon as the wait's
// context ends (an interruption shows at once, even while a kubectl call is
// still being killed); every change goes through one mutex and acts only on
// a spinner that is still running, so it is stopped exactly once and never
// touched afterwards.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "shared/context/context.h"
#include "shared/ui/spinner.h"

namespace nimbrel::chart::argocd {

inline constexpr std::string_view kInstallingText = "Installing ArgoCD applications...";

class ProgressDisplay {
 public:
  // Silent: prints the info line and shows no spinner.
  ProgressDisplay(const shared::Context& wait_ctx, bool silent);
  // Stops the spinner if still running and joins the worker.
  ~ProgressDisplay();
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  void SetText(std::string text);
  // Leaves the line on screen.
  void Stop();
  // Ends the spinner with an error line.
  void Fail(std::string_view text);

 private:
  std::mutex mutex_;
  std::optional<shared::ui::Spinner> spinner_;
  bool stopped_ = false;
  // Ends with the wait's context or when the display is destroyed.
  std::pair<shared::Context, shared::CancelFunc> worker_ctx_;
  std::thread worker_;
};

}  // namespace nimbrel::chart::argocd
