#pragma once
// Reads a Helm values file into a values tree, applies the wizard's answers
// to their key paths and writes the result. Stateless: one instance is
// shared by the wizard and its steps.

#include <initializer_list>
#include <string>
#include <string_view>

#include "config/chart_configuration.h"
#include "config/deployment_mode.h"
#include "config/docker_registry_config.h"
#include "config/values_tree.h"
#include "shared/error/error.h"
#include "shared/files/atomic_write.h"

namespace nimbrel::config {

class HelmValuesModifier {
 public:
  // The tree of the file at `path`; its top level must be a mapping. An
  // empty document gives an empty tree.
  [[nodiscard]] shared::Result<Value> LoadExistingValues(const std::string& path) const;
  // The tree of "helm-values.yaml" in the working directory, or an empty
  // tree when that file cannot be found.
  [[nodiscard]] shared::Result<Value> LoadOrCreateBaseValues() const;
  // Writes "helm-values-tmp.yaml" and returns that path.
  [[nodiscard]] shared::Result<std::string> CreateTemporaryValuesFile(const Value& tree) const;
  // Applies the recorded answers to `tree` in place.
  [[nodiscard]] shared::Status ApplyConfiguration(Value& tree, const ChartConfiguration& configuration) const;
  // Writes the tree as YAML. The file is replaced atomically and readable by
  // its owner only: values files hold tokens and passwords. A scratch file
  // (the temporary values file) is not flushed to the disk first.
  [[nodiscard]] shared::Status WriteValues(const Value& tree, const std::string& path,
                                           shared::files::Flush flush = shared::files::Flush::kDurable) const;

  // Readers: a missing or mis-shaped value gives the default.
  [[nodiscard]] DockerRegistryConfig GetCurrentDockerSettings(const Value& tree) const;
  // "ngrok" when deployment.oss.ingress.ngrok.enabled is the boolean true, else "localhost".
  [[nodiscard]] std::string GetCurrentIngressSettings(const Value& tree) const;
  [[nodiscard]] std::string GetCurrentOSSBranch(const Value& tree) const;
  [[nodiscard]] std::string GetSaaSRepositoryPassword(const Value& tree) const;
  [[nodiscard]] std::string GetSaaSBranchFromValues(const Value& tree) const;

  // The `deployment` mapping of `tree`, created (or put in place of a
  // mis-shaped value) when needed; the ingress step writes below it.
  Value& EnsureDeploymentSection(Value& tree) const;

 private:
  [[nodiscard]] shared::Status applyDeploymentMode(Value& tree, const DeploymentMode& mode) const;
  void applySaaSConfig(Value& tree, const SaaSConfig& saas) const;
  void updateOSSBranch(Value& tree, const std::string& branch) const;
};

inline constexpr std::string_view kDefaultBranch = "main";

// The text at a path of mapping keys, when every section on the way is a
// mapping and the value is a text; nullptr otherwise.
const std::string* FindText(const Value& tree, std::initializer_list<std::string_view> path);
// The value at a path of mapping keys, or nullptr.
const Value* FindPath(const Value& tree, std::initializer_list<std::string_view> path);

}  // namespace nimbrel::config
