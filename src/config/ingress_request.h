#pragma once
// Whether a values tree asks the cluster for an ingress, and for which
// ingress class: what a cluster must offer before the platform is installed.

#include <optional>
#include <string>

#include "config/values_tree.h"

namespace nimbrel::config {

struct IngressRequest {
  // The flag that asks for it: "deployment.oss.ingress.localhost.enabled".
  std::string asked_by;
  // The class the values name under "<section>.className" (the key Helm
  // charts conventionally give an ingress's class); empty: none named.
  std::string class_name;
  std::string class_key;  // "deployment.oss.ingress.localhost.className"
};

// The first ingress (localhost, ngrok, gcp) switched on (`enabled` the
// boolean true) in the deployment mode the values switch on
// (`deployment.oss.enabled`, `deployment.saas.enabled`; OSS, the default
// mode, when neither is); nothing when none is.
std::optional<IngressRequest> IngressRequestOf(const Value& tree);

}  // namespace nimbrel::config
