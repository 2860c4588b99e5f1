#include "cluster/providers/k3d/port_allocator.h"

#include <algorithm>

#include <fmt/format.h>

namespace nimbrel::cluster {

shared::Result<std::vector<int>> FindAvailablePorts(int count, const std::set<int>& claimed, PortProbe& probe) {
  std::vector<int> ports;
  // The HTTP search range runs through the HTTPS alternative, so a port
  // taken for an earlier role is not free for a later one.
  const auto usable = [&](int port) {
    return !claimed.contains(port) && std::find(ports.begin(), ports.end(), port) == ports.end() &&
           probe.IsPortAvailable(port);
  };
  for (int index = 0; index < count && index < static_cast<int>(kPortRoles.size()); ++index) {
    const PortRole& role = kPortRoles[static_cast<std::size_t>(index)];
    int found = 0;
    if (usable(role.preferred)) {
      found = role.preferred;
    } else if (usable(role.alternative)) {
      found = role.alternative;
    } else {
      for (int port = role.alternative + 1; port <= role.alternative + kPortSearchSpan; ++port) {
        if (usable(port)) {
          found = port;
          break;
        }
      }
    }
    if (found == 0) return shared::Fail(fmt::format("could not find available port for index {}", index));
    ports.push_back(found);
  }
  if (static_cast<int>(ports.size()) < count) {
    return shared::Fail(fmt::format("could not find {} available ports", count));
  }
  return ports;
}

}  // namespace nimbrel::cluster
