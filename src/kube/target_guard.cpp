/*
 * Stands between a chosen target and the first change to its cluster. GuardTarget settles what it
 * can without the network, then reads the cluster's facts, and finally either announces the target
 * or has the user type its name. Text from the kubeconfig or the server is sanitised for display,
 * while decisions compare the raw context name.
 */
#include "kube/target_guard.h"

#include <algorithm>

#include <fmt/format.h>

#include "kube/cluster_facts.h"
#include "shared/error/outcome.h"
#include "shared/report/error_handler.h"
#include "shared/text/go_format.h"
#include "shared/text/sanitize.h"
#include "shared/ui/prompts.h"
#include "shared/ui/terminal.h"

namespace nimbrel::kube {
namespace {

// Exact match only: no patterns and no case folding, so allowing "prod" does not allow "prod-eu".
bool Holds(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::string ServerOf(const Target& target) {
  return target.Server.empty() ? std::string("(no server address)") : shared::text::ForCell(target.Server);
}

// Names the context and both ways to allow it, so that someone reading only a log of an unattended
// run can mend it.
shared::Error Refusal(const Target& target, const GuardOptions& options) {
  const std::string name = shared::text::go_quote(target.Context);
  return shared::Error(fmt::format(
      "kube context {} (server {}) is not a cluster nimbrel created, and it is not allowed; "
      "allow it for this run with --allow-context {}, or for good by listing it under allowed_contexts: in {}",
      name, ServerOf(target), shared::text::ForCell(target.Context), options.ConfigPath));
}

shared::Result<ClusterFacts> AskCluster(const shared::Context& ctx, shared::exec::CommandExecutor& executor,
                                        const Target& target) {
  auto facts = ReadClusterFacts(ctx, executor, target.Context);
  // The facts serve as a reachability test as well: a cluster that does not answer stops the run
  // here, with the server named in the error.
  if (facts) return facts;
  return shared::Fail(shared::Wrap(fmt::format("kube context {}: the API server {} did not give its facts",
                                               shared::text::go_quote(target.Context), ServerOf(target)),
                                   facts.error()));
}

// Shows what the context points at before asking, since a familiar name may lead to an unexpected
// server.
shared::Status ConfirmByTypedName(const Target& target, const ClusterFacts& facts) {
  const std::string context = shared::text::ForCell(target.Context);
  shared::ui::Println();
  shared::ui::Warning("This cluster was not created by nimbrel:\n");
  shared::ui::Println(fmt::format("  Context:     {}", context));
  shared::ui::Println(fmt::format("  Server:      {}", ServerOf(target)));
  shared::ui::Println(fmt::format("  Kubernetes:  {}", shared::text::ForCell(facts.server_version)));
  shared::ui::Println(fmt::format("  Nodes:       {}", facts.node_count));
  shared::ui::Println();
  auto typed = shared::ui::GetInput(fmt::format("Type the context name ({}) to change this cluster", context), "", {});
  if (!typed) {
    // When the handler yields an outcome, that ends the command. Otherwise the failed prompt falls
    // through and is declined below, so no input error can count as consent.
    if (auto outcome = shared::report::HandleConfirmationError(typed.error())) return shared::Fail(*outcome);
  }
  // The whole name has to match: "Prod" or an empty answer does not confirm "prod".
  if (typed && *typed == target.Context) return shared::Ok();
  shared::ui::Info("Cancelled: the typed name does not match the context.\n");
  return shared::Fail(
      shared::Declined(fmt::format("kube context {} not confirmed", shared::text::go_quote(target.Context))));
}

}  // namespace

bool IsAllowed(const Target& target, const GuardOptions& options) {
  // A local target needs no entry in either list; for a remote one, a match in one list is enough.
  return target.Local || Holds(options.AllowedByFlag, target.Context) || Holds(options.AllowedByConfig, target.Context);
}

shared::Status GuardTarget(const shared::Context& ctx, shared::exec::CommandExecutor& executor, const Target& target,
                           const GuardOptions& options) {
  // Local targets return before any query, so a k3d cluster gets no prompt and no notice.
  if (target.Local) return shared::Ok();
  const bool allowed = IsAllowed(target, options);
  // A refusal needs no answer from the cluster.
  if (!allowed && !options.Interactive) return shared::Fail(Refusal(target, options));
  // Allowed contexts are queried too: permission skips the typed confirmation, not the need for
  // the API server to answer.
  auto facts = AskCluster(ctx, executor, target);
  if (!facts) return shared::Fail(facts.error());
  if (allowed) {
    shared::ui::Info(fmt::format("Using kube context {} (server {}, Kubernetes {}, {} nodes)\n",
                                 shared::text::ForCell(target.Context), ServerOf(target),
                                 shared::text::ForCell(facts->server_version), facts->node_count));
    return shared::Ok();
  }
  return ConfirmByTypedName(target, *facts);
}

}  // namespace nimbrel::kube
