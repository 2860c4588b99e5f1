#pragma once
// The clusters as `cluster list -o json` and `cluster status NAME -o json`
// print them, for other programs to read. The keys are a promise to those
// programs (the README's "Machine-readable output"): add, never rename.

#include <string>
#include <vector>

#include "cluster/models/cluster_info.h"

namespace nimbrel::cluster::ui {

// A JSON array of cluster objects ("[]" when empty), ending with a newline.
std::string ClusterListDocument(const std::vector<ClusterInfo>& clusters);
// One cluster object, ending with a newline.
std::string ClusterDocument(const ClusterInfo& cluster);

}  // namespace nimbrel::cluster::ui
