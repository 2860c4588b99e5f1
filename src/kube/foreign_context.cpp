/*
 * Builds the refusals shown when a removing command is pointed at a kube context. One looks a name
 * up in the kubeconfig and refuses on a match; the other needs no lookup, since the flag itself is
 * the reason.
 */
#include "kube/foreign_context.h"

#include <fmt/format.h>

#include "kube/kubeconfig.h"
#include "kube/target.h"
#include "shared/text/go_format.h"

namespace nimbrel::kube {

shared::Status RefuseForeignContext(const shared::Context& ctx, shared::exec::CommandExecutor& executor,
                                    const std::string& operation, const std::string& name) {
  // Only a name that could be a context is looked up.
  if (!ValidateContextName(name)) return shared::Ok();
  auto kubeconfig = ReadKubeconfig(ctx, executor);
  // A kubeconfig that cannot be read counts as no match, so its error is dropped and the caller
  // goes on to its own answer about the name.
  if (!kubeconfig || kubeconfig->Find(name) == nullptr) return shared::Ok();
  return shared::Fail(
      fmt::format("refusing to {} {}: it is a kube context, not a k3d cluster nimbrel created; "
                  "'nimbrel cluster {}' acts only on the clusters 'nimbrel cluster list' shows",
                  operation, shared::text::go_quote(name), operation));
}

shared::Error KubeContextRefused(const std::string& operation, const std::string& context) {
  return shared::Error(fmt::format(
      "refusing --kube-context {}: 'nimbrel cluster {}' never acts on a kube context; it acts only on the k3d "
      "clusters nimbrel created (see 'nimbrel cluster list')",
      shared::text::go_quote(context), operation));
}

}  // namespace nimbrel::kube
