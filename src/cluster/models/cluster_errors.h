#pragma once
// The typed cluster errors. Each constructor returns a shared::Error whose
// kind carries the fields, so callers test with shared::as<ErrClusterNotFound>.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "cluster/models/cluster_type.h"
#include "shared/error/error.h"
#include "shared/report/troubleshooting_error.h"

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

// No cluster to work on: listing them failed or found none.
struct ErrNoClusters final : shared::ErrorKind {
  [[nodiscard]] std::string_view TypeName() const override { return "*models.ErrNoClusters"; }
};

// Wraps its cause: shared::as<> and shared::is() see through it.
struct ErrClusterOperation : shared::ErrorKind {
  std::string Operation;  // "create", "context-switch", "delete", "start", "status"
  std::string Cluster;
  ErrClusterOperation(std::string operation, std::string cluster)
      : Operation(std::move(operation)), Cluster(std::move(cluster)) {}
  [[nodiscard]] std::string_view TypeName() const override { return "*models.ErrClusterOperation"; }
};

// A failed creation: the report is headed "❌ Failed to create cluster" and,
// when the cause is known, lists what to check.
struct ErrClusterCreation final : ErrClusterOperation, shared::report::TroubleshootingError {
  std::optional<shared::report::Troubleshooting> Advice;
  ErrClusterCreation(std::string cluster, std::optional<shared::report::Troubleshooting> advice)
      : ErrClusterOperation("create", std::move(cluster)), Advice(std::move(advice)) {}
  [[nodiscard]] std::string_view Headline() const override { return "❌ Failed to create cluster"; }
  [[nodiscard]] const shared::report::Troubleshooting* Steps() const override {
    return Advice ? &*Advice : nullptr;
  }
};

// "cluster '%s' not found"
shared::Error NewClusterNotFoundError(std::string name);
// "no provider available for cluster type '%s'"
shared::Error NewProviderNotFoundError(ClusterType cluster_type);
// "invalid cluster config - %s: %v (%s)"
shared::Error NewInvalidConfigError(std::string field, std::string value, std::string reason);
shared::Error NewInvalidConfigError(std::string field, long long value, std::string reason);
// "cluster %s operation failed for '%s': %v"; err.cause() is `cause`.
// For "create" the kind is ErrClusterCreation, without advice.
shared::Error NewClusterOperationError(std::string operation, std::string cluster, shared::Error cause);
// "cluster create operation failed for '%s': %v", with what to check.
shared::Error NewClusterCreationError(std::string cluster, shared::Error cause,
                                      std::optional<shared::report::Troubleshooting> advice);

}  // namespace nimbrel::cluster
