#pragma once
// Facts about the cluster for the developer workflows, from kubectl: the
// namespaces, a service and its ports, where the workload behind a service
// name runs. Every name is checked before it goes into an argument list;
// every run is a read-only query under the caller's context.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dev/models/clients.h"
#include "kube/target.h"
#include "shared/exec/command_executor.h"

namespace nimbrel::dev::kubectl {

// kubectl arguments aimed at a known cluster: `--context k3d-<name>` in
// front; unchanged when `cluster_name` is empty (the current context). A name
// that is no valid cluster name is refused.
shared::Result<std::vector<std::string>> WithKubeContext(const std::string& cluster_name,
                                                         std::vector<std::string> args);
// The same aimed at the target when there is one, else at `cluster_name`.
shared::Result<std::vector<std::string>> WithKubeContext(const std::optional<kube::Target>& target,
                                                         const std::string& cluster_name,
                                                         std::vector<std::string> args);

struct ProviderOptions {
  bool Verbose = false;  // print the "DEBUG:" and "Warning:" lines
  // The k3d cluster the queries are about. When set, every run gets
  // `--context k3d-<ClusterName>`; empty means kubectl's current context.
  std::string ClusterName;
  // The chosen target; when set, its context instead of ClusterName's.
  std::optional<kube::Target> Target;
};

class Provider final : public KubernetesClient, public ServiceClient {
 public:
  Provider(std::shared_ptr<shared::exec::CommandExecutor> executor, ProviderOptions options);

  shared::Result<std::vector<std::string>> GetNamespaces(const shared::Context& ctx) override;
  shared::Status ValidateNamespace(const shared::Context& ctx, const std::string& namespace_name) override;
  shared::Status CheckConnection(const shared::Context& ctx);
  shared::Result<std::string> GetCurrentContext(const shared::Context& ctx);
  // Switches kubectl's current context (the one run that changes something).
  shared::Status SetContext(const shared::Context& ctx, const std::string& context_name);
  shared::Result<std::vector<ServiceInfo>> GetServices(const shared::Context& ctx,
                                                       const std::string& namespace_name) override;
  shared::Result<ServiceInfo> GetService(const shared::Context& ctx, const std::string& namespace_name,
                                         const std::string& name) override;
  shared::Status ValidateService(const shared::Context& ctx, const std::string& namespace_name,
                                 const std::string& name) override;

  // The namespace of the first deployment, statefulset or pod (searched in
  // that order) whose name begins with `name`; "default" when there is none,
  // when `name` is empty and when a search fails. The caller tests `ctx` for
  // an interruption: this never fails.
  std::string FindResourceNamespace(const shared::Context& ctx, const std::string& name);

 private:
  // Fallbacks when kubectl's JSON cannot be read.
  shared::Result<std::vector<ServiceInfo>> getServicesSimple(const shared::Context& ctx,
                                                             const std::string& namespace_name);
  shared::Result<ServiceInfo> getServiceSimple(const shared::Context& ctx, const std::string& namespace_name,
                                               const std::string& name);
  std::string searchResourceByType(const shared::Context& ctx, const std::string& type, const std::string& name);

  shared::exec::Execution query(const shared::Context& ctx, std::vector<std::string> args) const;
  void debug(const std::string& line) const;

  std::shared_ptr<shared::exec::CommandExecutor> executor_;
  ProviderOptions options_;
};

std::unique_ptr<Provider> NewProvider(std::shared_ptr<shared::exec::CommandExecutor> executor,
                                      ProviderOptions options = {});

}  // namespace nimbrel::dev::kubectl
