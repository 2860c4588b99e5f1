#pragma once
// The interactive intercept setup: which service (found in whatever
// namespace has it), which of its ports, and which local port.

#include <string>
#include <vector>

#include "dev/models/clients.h"
#include "dev/models/service_info.h"
#include "shared/context/context.h"
#include "shared/error/error.h"

namespace nimbrel::dev::ui {

// A service looked up by name across the namespaces.
struct ServiceLookup {
  std::string Name;
  std::string Namespace;
  std::vector<ServicePort> Ports;
  bool Found = false;
};

struct InterceptSetup {
  std::string ServiceName;
  std::string Namespace;
  int LocalPort = 0;
  ServicePort KubernetesPort;
};

class InterceptUI {
 public:
  // The clients are not owned; the kubectl provider serves as both.
  InterceptUI(KubernetesClient& kubernetes, ServiceClient& services) : kubernetes_(kubernetes), services_(services) {}

  // Asks for the name and finds it. A service in no namespace prints the
  // error message and ends with shared::Reported(1, <ErrNotFound>).
  shared::Result<ServiceLookup> PromptForService(const shared::Context& ctx);
  shared::Result<ServicePort> PromptForKubernetesPort(const std::vector<ServicePort>& ports);
  shared::Result<int> PromptForLocalPort(std::int32_t kubernetes_port);

  shared::Result<ServiceLookup> FindServiceInCluster(const shared::Context& ctx, const std::string& name);

 private:
  KubernetesClient& kubernetes_;
  ServiceClient& services_;
};

// "port cannot be empty", "port must be a number", "port must be between 1 and 65535".
shared::Status ValidatePort(const std::string& text);

// The development screens' entry point.
class Service {
 public:
  explicit Service(InterceptUI intercept) : intercept_(intercept) {}
  // Service, Kubernetes port, local port; failures returned unchanged.
  shared::Result<InterceptSetup> InteractiveInterceptSetup(const shared::Context& ctx);

 private:
  InterceptUI intercept_;
};

inline InterceptUI NewInterceptUI(KubernetesClient& kubernetes, ServiceClient& services) {
  return InterceptUI(kubernetes, services);
}
inline Service NewService(InterceptUI intercept) { return Service(intercept); }

}  // namespace nimbrel::dev::ui
