#pragma once
// A cluster service as the developer workflows see it: its ports in the order
// kubectl lists them, only those a connection can use.

#include <cstdint>
#include <string>
#include <vector>

namespace nimbrel::dev {

struct ServicePort {
  std::string Name;        // never empty: the port number in decimal when unnamed
  std::int32_t Port = 0;   // the service port
  std::string TargetPort;  // a number in decimal, a named container port, or empty
  std::string Protocol;    // "TCP", ...; may be empty
};

// A port a service can be reached on (and telepresence accepts).
constexpr bool IsServicePort(std::int64_t port) { return port >= 1 && port <= 65535; }

struct ServiceInfo {
  std::string Name;
  std::string Namespace;
  std::string Type;  // ClusterIP, NodePort, ...
  std::vector<ServicePort> Ports;
};

}  // namespace nimbrel::dev
