/*
 * Only fills in the options; kube::Preflight, which the caller runs with them, does the asking.
 */
#include "chart/services/installation_preflight.h"

#include <cstdint>

#include "chart/models/chart_install_config.h"
#include "chart/prerequisites/memory_checker.h"
#include "config/ingress_request.h"

namespace nimbrel::chart {

kube::PreflightOptions InstallationPreflight(const std::string& kube_context, const config::Value* values) {
  kube::PreflightOptions options;
  options.kube_context = kube_context;
  options.argocd_namespace = std::string(kArgoCDNamespace);
  // Widened to 64 bits before the multiplication, so the byte count is not computed in a narrower
  // type.
  options.required_memory_bytes =
      static_cast<std::uint64_t>(prerequisites::kRecommendedMemoryMB) * prerequisites::kBytesPerMB;
  if (values != nullptr) options.ingress = config::IngressRequestOf(*values);
  return options;
}

}  // namespace nimbrel::chart
