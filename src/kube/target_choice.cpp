/*
 * Resolves a context name into a Target in three steps: check the name, read the kubeconfig, then
 * look the name up and settle whether it is local. k3d is asked only about names with its prefix,
 * and every doubt about its answer leaves the target remote. An interrupted run yields an error
 * rather than a target.
 */
#include "kube/target_choice.h"

#include <fmt/format.h>

#include "cluster/models/cluster_name.h"
#include "cluster/providers/k3d/cluster_queries.h"
#include "cluster/providers/k3d/k3d_listing.h"
#include "shared/text/go_format.h"
#include "shared/text/sanitize.h"

namespace nimbrel::kube {
namespace {

constexpr std::string_view kK3dContextPrefix = "k3d-";
// A kubeconfig with hundreds of contexts still gets a readable error.
constexpr std::size_t kMaxNamedContexts = 20;

// Completes the "not found" message. With 23 contexts it names the first 20 and ends with " and 3
// more".
std::string ExistingContexts(const Kubeconfig& kubeconfig) {
  if (kubeconfig.Contexts.empty()) return "it has no contexts";
  std::string names;
  for (std::size_t i = 0; i < kubeconfig.Contexts.size() && i < kMaxNamedContexts; ++i) {
    if (!names.empty()) names += ", ";
    names += shared::text::StripControl(kubeconfig.Contexts[i].Name);
  }
  if (kubeconfig.Contexts.size() > kMaxNamedContexts) {
    names += fmt::format(" and {} more", kubeconfig.Contexts.size() - kMaxNamedContexts);
  }
  return "it has: " + names;
}

// Whether k3d lists `cluster_name` now. Nothing is claimed when k3d cannot
// say: a machine that targets a cloud cluster need not have k3d at all.
bool K3dLists(const shared::Context& ctx, shared::exec::CommandExecutor& executor, std::string_view cluster_name) {
  const auto run = executor.ExecuteWithOptions(ctx, cluster::K3dClusterListQuery());
  // A k3d that is missing, fails or prints something unparsable counts as "not listed", so the
  // context stays remote and the guard still applies.
  if (!run.ok()) return false;
  auto clusters = cluster::ParseK3dClusterList(run.result.Stdout.view());
  if (!clusters) return false;
  for (const auto& listed : *clusters) {
    if (listed.Name == cluster_name) return true;
  }
  return false;
}

}  // namespace

shared::Result<Target> TargetFromKubeconfig(const shared::Context& ctx, shared::exec::CommandExecutor& executor,
                                            const Kubeconfig& kubeconfig, const std::string& context_name) {
  // The pointer is used only while the caller's kubeconfig is alive; the target takes its own copy
  // of the server address.
  const KubeconfigContext* found = kubeconfig.Find(context_name);
  if (found == nullptr) {
    return shared::Fail(fmt::format("kube context {} not found in the kubeconfig; {}",
                                    shared::text::go_quote(context_name), ExistingContexts(kubeconfig)));
  }
  Target target;
  target.Context = context_name;
  target.Server = found->Server;
  // Target starts out local, so this must be cleared before the k3d test, or every remote context
  // would pass the guard unasked.
  target.Local = false;
  if (context_name.starts_with(kK3dContextPrefix)) {
    const std::string_view cluster_name = std::string_view(context_name).substr(kK3dContextPrefix.size());
    // The prefix alone proves nothing, since anyone can name a context "k3d-prod". The name check
    // comes first, so an unusable name costs no k3d run.
    if (cluster::IsUsableClusterName(cluster_name) && K3dLists(ctx, executor, cluster_name)) {
      target.Local = true;
      // Set together with Local, because DisplayName() returns ClusterName for a local target.
      target.ClusterName = std::string(cluster_name);
    }
  }
  // A listing cut short by Ctrl+C is no answer about k3d.
  if (ctx.done()) return shared::Fail(shared::EndOf(ctx));
  return target;
}

shared::Result<Target> ChooseTarget(const shared::Context& ctx, shared::exec::CommandExecutor& executor,
                                    const std::string& context_name) {
  // Validation comes first so that a bad name fails before any program is run for it.
  if (auto valid = ValidateContextName(context_name); !valid) return shared::Fail(valid.error());
  auto kubeconfig = ReadKubeconfig(ctx, executor);
  if (!kubeconfig) return shared::Fail(kubeconfig.error());
  return TargetFromKubeconfig(ctx, executor, *kubeconfig, context_name);
}

}  // namespace nimbrel::kube
