#pragma once
// Host ports for a new cluster: the Kubernetes API, HTTP and HTTPS, each
// tried at its preferred port, then its alternative, then the 999 ports after
// the alternative. A port is usable when the probe can bind it and no other
// k3d cluster claims it (a stopped cluster holds no socket but will want its
// ports back when started).

#include <array>
#include <set>
#include <vector>

#include "cluster/providers/k3d/port_probe.h"
#include "shared/error/error.h"

namespace nimbrel::cluster {

struct PortRole {
  int preferred;
  int alternative;
};

// In allocation order: API, HTTP, HTTPS.
inline constexpr std::array<PortRole, 3> kPortRoles{{{6550, 6551}, {80, 8080}, {443, 8443}}};
inline constexpr int kPortSearchSpan = 999;

// `count` ports in role order, all different.
shared::Result<std::vector<int>> FindAvailablePorts(int count, const std::set<int>& claimed, PortProbe& probe);

}  // namespace nimbrel::cluster
