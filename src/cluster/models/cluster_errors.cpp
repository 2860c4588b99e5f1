/*
 * Builds the typed cluster errors, each pairing a message with a kind that holds the fields. The
 * message is formatted first, because the strings it quotes are then moved into the kind. Where
 * there is a cause, its text ends the message and the cause itself is passed along with the error.
 */
#include "cluster/models/cluster_errors.h"

#include <fmt/format.h>

namespace nimbrel::cluster {

shared::Error NewClusterNotFoundError(std::string name) {
  std::string message = fmt::format("cluster '{}' not found", name);
  return shared::Error::Typed(ErrClusterNotFound(std::move(name)), std::move(message));
}

shared::Error NewProviderNotFoundError(ClusterType cluster_type) {
  std::string message = fmt::format("no provider available for cluster type '{}'", cluster_type);
  return shared::Error::Typed(ErrProviderNotFound(std::move(cluster_type)), std::move(message));
}

shared::Error NewInvalidConfigError(std::string field, std::string value, std::string reason) {
  std::string message = fmt::format("invalid cluster config - {}: {} ({})", field, value, reason);
  return shared::Error::Typed(ErrInvalidClusterConfig(std::move(field), std::move(value), std::move(reason)),
                              std::move(message));
}

// The number becomes text and goes through the string overload, so a count of 0 is reported with
// the value "0".
shared::Error NewInvalidConfigError(std::string field, long long value, std::string reason) {
  return NewInvalidConfigError(std::move(field), std::to_string(value), std::move(reason));
}

shared::Error NewClusterOperationError(std::string operation, std::string cluster, shared::Error cause) {
  // Creation needs the kind that can carry advice. The wording stays the same on both paths; only
  // the kind differs.
  if (operation == "create") return NewClusterCreationError(std::move(cluster), std::move(cause), std::nullopt);
  std::string message = fmt::format("cluster {} operation failed for '{}': {}", operation, cluster, cause.message());
  return shared::Error::Typed(ErrClusterOperation(std::move(operation), std::move(cluster)), std::move(message),
                              std::move(cause));
}

shared::Error NewClusterCreationError(std::string cluster, shared::Error cause,
                                      std::optional<shared::report::Troubleshooting> advice) {
  // The cause's text has to be read here, before the cause is moved into the error below.
  std::string message = fmt::format("cluster create operation failed for '{}': {}", cluster, cause.message());
  return shared::Error::Typed(ErrClusterCreation(std::move(cluster), std::move(advice)), std::move(message),
                              std::move(cause));
}

}  // namespace nimbrel::cluster
