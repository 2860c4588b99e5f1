#pragma once
// The kind of a cluster. Plain text compared exactly: "K3D" is not "k3d".

#include <string>
#include <string_view>

namespace nimbrel::cluster {

using ClusterType = std::string;

// Local k3s nodes in Docker containers, managed with k3d; the only kind with a
// provider and the default wherever no kind is chosen.
inline constexpr std::string_view ClusterTypeK3d = "k3d";
// Offered by the wizard as "not yet available"; no provider exists for it.
inline constexpr std::string_view ClusterTypeGKE = "gke";

}  // namespace nimbrel::cluster
