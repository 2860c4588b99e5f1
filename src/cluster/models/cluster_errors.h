#pragma once
// The typed cluster errors. Each constructor returns a shared::Error whose
// kind carries the fields, so callers test with shared::as<ErrClusterNotFound>.

#include <string>
#include <string_view>
#include <utility>

#include "cluster/models/cluster_type.h"
#include "shared/error/error.h"

namespace nimbrel::cluster {

struct ErrClusterNotFound final : shared::ErrorKind {
  std::string Name;
  explicit ErrClusterNotFound(std::string name) : Name(std::move(name)) {}
  [[nodiscard]] std::string_view TypeName() const override { return "*models.ErrClusterNotFound"; }
};

struct ErrProviderNotFound final : shared::ErrorKind {
  ClusterType Type;
  explicit ErrProviderNotFound(ClusterType type) : Type(std::move(type)) {}
  [[nodiscard]] std::string_view TypeName() const override { return "*models.ErrProviderNotFound"; }
};

struct ErrInvalidClusterConfig final : shared::ErrorKind {
  std::string Field;
  std::string Value;  // the offending value as text ("" for an empty name, "0" for a count)
  std::string Reason;
  ErrInvalidClusterConfig(std::string field, std::string value, std::string reason)
      : Field(std::move(field)), Value(std::move(value)), Reason(std::move(reason)) {}
  [[nodiscard]] std::string_view TypeName() const override { return "*models.ErrInvalidClusterConfig"; }
};

// Wraps its cause: shared::as<> and shared::is() see through it.
struct ErrClusterOperation final : shared::ErrorKind {
  std::string Operation;  // "create", "context-switch", "delete", "start", "status"
  std::string Cluster;
  ErrClusterOperation(std::string operation, std::string cluster)
      : Operation(std::move(operation)), Cluster(std::move(cluster)) {}
  [[nodiscard]] std::string_view TypeName() const override { return "*models.ErrClusterOperation"; }
};

// "cluster '%s' not found"
shared::Error NewClusterNotFoundError(std::string name);
// "no provider available for cluster type '%s'"
shared::Error NewProviderNotFoundError(ClusterType cluster_type);
// "invalid cluster config - %s: %v (%s)"
shared::Error NewInvalidConfigError(std::string field, std::string value, std::string reason);
shared::Error NewInvalidConfigError(std::string field, long long value, std::string reason);
// "cluster %s operation failed for '%s': %v"; err.cause() is `cause`.
shared::Error NewClusterOperationError(std::string operation, std::string cluster, shared::Error cause);

}  // namespace nimbrel::cluster
