#pragma once

#include <string>

namespace nimbrel::chart::argocd {

// One ArgoCD application as the listing shows it. An empty health or sync
// status reads "Unknown".
struct Application {
  std::string Name;
  std::string Health;  // "Healthy", "Progressing", "Missing", ...
  std::string Sync;    // "Synced", "OutOfSync", ...

  [[nodiscard]] bool IsReady() const { return Health == "Healthy" && Sync == "Synced"; }
};

}  // namespace nimbrel::chart::argocd
