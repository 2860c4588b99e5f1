/*
 * Turns --kube-context into a target for a command, or into nothing when the flag is absent. The
 * choice for a changing run builds on the one for a reading run and adds the guard, so both refuse
 * the same combination of context and cluster name. Questions to the cluster tools go through an
 * executor built with dry_run off.
 */
#include "cmd/target_flags.h"

#include <fmt/format.h>

#include "cmd/run_context.h"
#include "config/user_config.h"
#include "kube/target_choice.h"
#include "kube/target_guard.h"
#include "shared/text/go_format.h"
#include "shared/text/strings.h"

namespace nimbrel::cmd {

// The flag set keeps pointers into `target`, which must therefore outlive the parsing. Without
// `changes_cluster`, AllowContexts stays empty.
void AddTargetFlags(cli::FlagSet& flags, TargetFlags& target, bool changes_cluster) {
  flags.String(&target.KubeContext, "kube-context", "", "",
               "Use this context of the kubeconfig instead of a k3d cluster");
  if (changes_cluster) {
    flags.Strings(&target.AllowContexts, "allow-context", "", {},
                  "Allow changes to this kube context for this run (repeatable)");
  }
}

shared::Result<std::optional<kube::Target>> ChooseReadTarget(const cli::Command& cmd, const TargetFlags& flags,
                                                             const std::vector<std::string>& args) {
  // An empty optional is a success: the caller goes on to pick a k3d cluster.
  if (flags.KubeContext.empty()) return std::optional<kube::Target>();
  // A name of blanks only counts as no name and does not clash with the context.
  if (!args.empty() && !shared::text::TrimSpace(args.front()).empty()) {
    return shared::Fail(fmt::format(
        "--kube-context {} and the cluster name {} cannot be used together: the context already names the cluster",
        shared::text::go_quote(flags.KubeContext), shared::text::go_quote(args.front())));
  }
  // Only questions: they run for real in a dry run too.
  auto executor = NewExecutor(cmd, /*dry_run=*/false, /*verbose=*/false);
  auto target = kube::ChooseTarget(GetRunContext(cmd).ctx, *executor, flags.KubeContext);
  if (!target) return shared::Fail(target.error());
  return std::optional<kube::Target>(std::move(*target));
}

shared::Result<std::optional<kube::Target>> ChooseRunTarget(const cli::Command& cmd, const TargetFlags& flags,
                                                            const std::vector<std::string>& args, bool interactive) {
  auto target = ChooseReadTarget(cmd, flags, args);
  // Passes on both an error and the empty optional; past this line **target can be read.
  if (!target || !*target) return target;
  const shared::Context& ctx = GetRunContext(cmd).ctx;
  auto executor = NewExecutor(cmd, /*dry_run=*/false, /*verbose=*/false);

  kube::GuardOptions guard;
  guard.AllowedByFlag = flags.AllowContexts;
  guard.ConfigPath = config::UserConfigPath();
  // Nobody at a terminal can type the name: such a run needs the allow-list.
  guard.Interactive = interactive && NewToolEnvironment(cmd).tools.interactive;
  // A configuration that cannot be loaded stops the run, even when --allow-context names the
  // context.
  auto user_config = config::LoadUserConfig(guard.ConfigPath);
  if (!user_config) return shared::Fail(user_config.error());
  guard.AllowedByConfig = std::move(user_config->AllowedContexts);
  if (auto passed = kube::GuardTarget(ctx, *executor, **target, guard); !passed) return shared::Fail(passed.error());
  return target;
}

}  // namespace nimbrel::cmd
