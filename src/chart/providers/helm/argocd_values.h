#pragma once
// The values ArgoCD is installed with.

#include <string_view>

namespace nimbrel::chart {

// 26 lines: a commented-out pull secret, the base name "argocd", a health
// check that keeps an Application "Progressing" until it reports a health
// of its own (so app-of-apps is healthy only when its children are), and a
// longer exec time-out for the repository server.
extern const std::string_view kArgoCDValues;

}  // namespace nimbrel::chart
