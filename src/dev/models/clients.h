/*
 * Two abstract interfaces that let the intercept screens query namespaces and services without
 * depending on how the answers are obtained. Each query takes a context and returns failure as a
 * value, in a Result when there is data to deliver and in a Status when there is only a check.
 */
#pragma once
// What the intercept screens need to know about the cluster; the kubectl
// provider fulfils both, tests substitute their own.

#include <string>
#include <vector>

#include "dev/models/service_info.h"
#include "shared/context/context.h"
#include "shared/error/error.h"

namespace nimbrel::dev {

class KubernetesClient {
 public:
  // Virtual, so that an implementation can be destroyed through a pointer to this interface.
  virtual ~KubernetesClient() = default;
  virtual shared::Result<std::vector<std::string>> GetNamespaces(const shared::Context& ctx) = 0;
  virtual shared::Status ValidateNamespace(const shared::Context& ctx, const std::string& namespace_name) = 0;
};

class ServiceClient {
 public:
  virtual ~ServiceClient() = default;
  virtual shared::Result<ServiceInfo> GetService(const shared::Context& ctx, const std::string& namespace_name,
                                                 const std::string& name) = 0;
  virtual shared::Result<std::vector<ServiceInfo>> GetServices(const shared::Context& ctx,
                                                               const std::string& namespace_name) = 0;
  // Success carries no data; callers that need the ports use GetService.
  virtual shared::Status ValidateService(const shared::Context& ctx, const std::string& namespace_name,
                                         const std::string& name) = 0;
};

}  // namespace nimbrel::dev
