/*
 * Gives the text name of an ingress type, with "localhost" for a value outside the enum.
 */
#include "config/ingress_config.h"

namespace nimbrel::config {

std::string_view IngressTypeName(IngressType type) {
  switch (type) {
    case IngressType::kLocalhost:
      return "localhost";
    case IngressType::kNgrok:
      return "ngrok";
    case IngressType::kGCP:
      return "gcp";
  }
  return "localhost";
}

}  // namespace nimbrel::config
