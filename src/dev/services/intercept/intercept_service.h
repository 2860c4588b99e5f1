#pragma once
// One Telepresence intercept: checks the request and the cluster, points
// Telepresence at the service's namespace, creates the intercept, holds it
// until the caller's context is cancelled (Ctrl+C: the process-wide signal
// watcher cancels the root context), then undoes everything it did.
//
// Cleanup runs under `cleanup_ctx`, a context the interrupt does not cancel
// (the command layer's own uncancelled root), limited to 30 seconds per run
// of the cleanup, so Telepresence is left and restored even though the
// user's context is gone.

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dev/models/intercept_flags.h"
#include "kube/target.h"
#include "shared/context/context.h"
#include "shared/error/error.h"
#include "shared/exec/command_executor.h"

namespace nimbrel::dev::intercept {

struct InterceptOptions {
  bool Verbose = false;  // the optional progress messages
  // The k3d cluster the intercept is for: kubectl then runs with
  // `--context k3d-<ClusterName>`; empty trusts kubectl's current context.
  std::string ClusterName;
  // The chosen target: kubectl and `telepresence connect` get its context
  // (instead of ClusterName's or the current one).
  std::optional<kube::Target> Target;
  // Telepresence needs a moment after connecting before an intercept works.
  shared::Duration SettleDelay = std::chrono::seconds(1);
  // The limit shared by the runs of the namespace switch, and by the cleanup.
  shared::Duration StepTimeout = std::chrono::seconds(30);
};

class Service {
 public:
  Service(std::shared_ptr<shared::exec::CommandExecutor> executor, InterceptOptions options);

  // Runs the whole intercept. Failures before the intercept exists are
  // returned ("validation failed: ...", "failed to ensure correct namespace:
  // ...", "failed to create intercept: ..."). Once `ctx` is cancelled the
  // cleanup (leave, quit, reconnect to the original namespace) runs under
  // `cleanup_ctx`; the result is success when the intercept was held (the
  // way it is meant to end), shared::Interrupted() when the interruption
  // came during setup (undoing what Telepresence was already told).
  shared::Status StartIntercept(const shared::Context& ctx, const shared::Context& cleanup_ctx,
                                const std::string& service_name, InterceptFlags flags);

 private:
  // Steps, in call order.
  // Checks the request; an empty namespace becomes "default" in `flags`.
  shared::Status validateInputs(const std::string& service_name, InterceptFlags& flags) const;
  shared::Status checkKubernetesContext(const shared::Context& ctx) const;
  // Telepresence's connected namespace; "default" when it cannot be read.
  std::string getCurrentNamespace(const shared::Context& ctx) const;
  shared::Status ensureCorrectNamespace(const shared::Context& ctx, const std::string& target);
  shared::Status createIntercept(const shared::Context& ctx, const std::string& service_name,
                                 const InterceptFlags& flags);
  // Leave, quit, restore; every failure is a warning, the next step runs.
  void cleanup(const shared::Context& cleanup_ctx);
  // `telepresence connect` to `namespace_name`, on the target's context when
  // there is one.
  [[nodiscard]] std::vector<std::string> connectArguments(const std::string& namespace_name) const;
  // The telepresence arguments of `createIntercept`.
  static std::vector<std::string> interceptArguments(const std::string& service_name, const InterceptFlags& flags);

  // True when anything was changed that the cleanup must undo.
  [[nodiscard]] bool touchedTelepresence() const { return switched_namespace_ || intercept_attempted_; }
  shared::Status interrupted(const shared::Context& cleanup_ctx);

  std::shared_ptr<shared::exec::CommandExecutor> executor_;
  InterceptOptions options_;
  std::string current_service_;
  std::string current_namespace_;
  std::string original_namespace_;
  bool switched_namespace_ = false;   // telepresence quit (and maybe connect) ran
  bool intercept_attempted_ = false;  // telepresence intercept ran
  bool cleaned_up_ = false;
};

std::unique_ptr<Service> NewService(std::shared_ptr<shared::exec::CommandExecutor> executor,
                                    InterceptOptions options = {});

}  // namespace nimbrel::dev::intercept
