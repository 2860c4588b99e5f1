/*
 * Builds the target for a k3d cluster chosen by name and checks context names against the rules
 * for argument lists. Both report failure through the returned value and neither runs a program.
 */
#include "kube/target.h"

#include <fmt/format.h>

#include "cluster/models/cluster_name.h"
#include "shared/text/go_format.h"
#include "shared/text/sanitize.h"

namespace nimbrel::kube {
namespace {

// Returns the first rule the name breaks, or an empty view when it breaks none, which
// ValidateContextName takes as valid.
std::string_view ContextNameFault(std::string_view name) {
  if (name.empty()) return "must not be empty";
  if (name.size() > kMaxContextNameBytes) return "longer than 253 bytes";
  if (name.front() == '-') return "must not start with '-'";
  // The bytes are read as unsigned: where char is signed, a UTF-8 byte such as 0xC3 would be
  // negative and count as below 0x20.
  for (const unsigned char c : name) {
    if (c < 0x20 || c == 0x7f) return "must not hold control characters";
  }
  // C1 controls and bytes that are not UTF-8: whatever the terminal sanitiser
  // would change is no name a kubeconfig should hand us.
  if (shared::text::StripControl(name) != name) return "must not hold control characters";
  return {};
}

}  // namespace

shared::Result<Target> K3dTarget(std::string_view cluster_name) {
  auto context = cluster::KubeContext(cluster_name);
  if (!context) return shared::Fail(context.error());
  Target target;
  target.Context = std::move(*context);
  target.Local = true;
  target.ClusterName = std::string(cluster_name);
  return target;
}

shared::Status ValidateContextName(std::string_view name) {
  const std::string_view fault = ContextNameFault(name);
  if (fault.empty()) return shared::Ok();
  // Only the first 64 bytes are quoted, with control characters stripped, because this name has
  // just failed the rules and may be very long.
  return shared::Fail(fmt::format("invalid kube context {}: {}",
                                  shared::text::go_quote(shared::text::StripControl(name.substr(0, 64))), fault));
}

}  // namespace nimbrel::kube
