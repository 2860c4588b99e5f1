#pragma once
// The name rules of Kubernetes (RFC 1123), which Helm releases follow too.
// A name that passes can never be read as an option: it starts with a
// letter or digit.

#include <string_view>

namespace nimbrel::shared::text {

// A label (namespaces, services): 1 to 63 lower-case ASCII letters, digits
// and '-', first and last a letter or digit.
bool IsDnsLabel(std::string_view name);

// A subdomain (most object names, Helm releases): 1 to 253 lower-case
// letters, digits, '-' and '.', first and last a letter or digit.
bool IsDnsSubdomain(std::string_view name);

}  // namespace nimbrel::shared::text
