#pragma once
// Kinds of the developer workflows' own errors, for type tests.

#include <string_view>

#include "cluster/models/cluster_errors.h"
#include "shared/error/error.h"

namespace nimbrel::dev {

// A name (service, namespace, port name, header) that may not go into an
// argument list: not a DNS-1123 label, or otherwise malformed.
struct ErrInvalidName final : shared::ErrorKind {
  [[nodiscard]] std::string_view TypeName() const override { return "*dev.ErrInvalidName"; }
};

// The request of an intercept is unusable (empty name, port out of range...).
struct ErrInvalidIntercept final : shared::ErrorKind {
  [[nodiscard]] std::string_view TypeName() const override { return "*dev.ErrInvalidIntercept"; }
};

// kubectl or the cluster behind its context cannot be used.
struct ErrKubernetesUnavailable final : shared::ErrorKind {
  [[nodiscard]] std::string_view TypeName() const override { return "*dev.ErrKubernetesUnavailable"; }
};

// A kubectl query failed (the cause says why).
struct ErrKubectlQuery final : shared::ErrorKind {
  [[nodiscard]] std::string_view TypeName() const override { return "*dev.ErrKubectlQuery"; }
};

// The namespace or service asked for does not exist.
struct ErrNotFound final : shared::ErrorKind {
  [[nodiscard]] std::string_view TypeName() const override { return "*dev.ErrNotFound"; }
};

// No local cluster exists for a development workflow.
using ErrNoClusters = cluster::ErrNoClusters;

// Telepresence could not be driven (connect, intercept).
struct ErrTelepresence final : shared::ErrorKind {
  [[nodiscard]] std::string_view TypeName() const override { return "*dev.ErrTelepresence"; }
};

// Selection of a Skaffold service failed.
struct ErrServiceSelection final : shared::ErrorKind {
  [[nodiscard]] std::string_view TypeName() const override { return "*dev.ErrServiceSelection"; }
};

}  // namespace nimbrel::dev
