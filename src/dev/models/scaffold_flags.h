#pragma once
// The request record of one Skaffold development run, filled from the
// command line. Only Namespace, SkipBootstrap and HelmValuesFile are read by
// the workflow; the rest are carried for the command's surface.

#include <string>

namespace nimbrel::dev {

struct ScaffoldFlags {
  std::string Image;
  int Port = 8080;
  std::string Namespace;  // empty: found from the service's workloads
  std::string SyncLocal;
  std::string SyncRemote;
  std::string ConfigMap;
  std::string Secret;
  std::string ClusterName;
  bool SkipBootstrap = false;  // no chart reinstallation before Skaffold
  std::string HelmValuesFile;  // base values merged into helm-values.yaml
};

}  // namespace nimbrel::dev
