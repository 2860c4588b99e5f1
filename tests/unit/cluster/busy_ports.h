#pragma once
// A port probe for the cluster tests: answers from a set of busy ports and
// counts the probes.

#include <set>
#include <utility>

#include "cluster/providers/k3d/port_probe.h"

namespace nimbrel::testing {

class BusyPorts final : public cluster::PortProbe {
 public:
  explicit BusyPorts(std::set<int> busy = {}) : busy_(std::move(busy)) {}
  bool IsPortAvailable(int port) override {
    ++probes;
    return !busy_.contains(port);
  }
  int probes = 0;

 private:
  std::set<int> busy_;
};

}  // namespace nimbrel::testing
