/*
 * Builds the chart installation's errors and their texts. Chart errors pass through Render, which
 * writes the sentence from the kind's fields and the cause, so text and fields agree. WithCluster
 * and WithRecovery copy the kind out of an existing error, change it and render again around the
 * original cause. Validation errors carry a ChartError inside but word their own text.
 */
#include "chart/errors/chart_errors.h"

#include <utility>

#include <fmt/format.h>

namespace nimbrel::chart {
namespace {

// Operation "installation", component "ArgoCD" and cause "timeout" give "chart installation failed
// for ArgoCD: timeout"; naming cluster "dev" puts " on cluster dev" before the colon.
std::string ChartErrorText(const ChartError& kind, const shared::Error& cause) {
  if (!kind.ClusterName.empty()) {
    return fmt::format("chart {} failed for {} on cluster {}: {}", kind.Operation, kind.Component, kind.ClusterName,
                       cause.message());
  }
  return fmt::format("chart {} failed for {}: {}", kind.Operation, kind.Component, cause.message());
}

shared::Error Render(ChartError kind, shared::Error cause) {
  // The text is made first because the next line moves both the kind and the cause away.
  std::string text = ChartErrorText(kind, cause);
  return shared::Error::Typed(std::move(kind), std::move(text), std::move(cause));
}

ChartError MakeKind(std::string operation, std::string component) {
  ChartError kind;
  kind.Operation = std::move(operation);
  kind.Component = std::move(component);
  // Stamped once, at creation; WithCluster and WithRecovery copy the kind and so keep the first
  // time.
  kind.Timestamp = std::chrono::system_clock::now();
  return kind;
}

// A chart error always has a cause; the fallback only keeps a malformed
// value from crashing a report.
shared::Error CauseOf(const shared::Error& err) {
  return err.cause() != nullptr ? *err.cause() : shared::Error("unknown cause");
}

}  // namespace

shared::Error NewChartError(std::string operation, std::string component, shared::Error cause) {
  return Render(MakeKind(std::move(operation), std::move(component)), std::move(cause));
}

shared::Error NewRecoverableChartError(std::string operation, std::string component, shared::Error cause,
                                       shared::Duration retry_after) {
  ChartError kind = MakeKind(std::move(operation), std::move(component));
  kind.Recoverable = true;
  kind.RetryAfter = retry_after;
  return Render(std::move(kind), std::move(cause));
}

shared::Error WrapAsChartError(std::string operation, std::string component, shared::Error err) {
  // Without this check an error passing through several layers would gain a "chart ... failed for
  // ..." prefix at each one.
  if (shared::kind_of<ChartError>(err) != nullptr) return err;
  return NewChartError(std::move(operation), std::move(component), std::move(err));
}

shared::Error WithCluster(const shared::Error& err, std::string cluster_name) {
  const auto* existing = shared::kind_of<ChartError>(err);
  if (existing == nullptr) return err;
  ChartError kind = *existing;
  kind.ClusterName = std::move(cluster_name);
  // Rendering around the cause, not around err itself, replaces the old sentence instead of
  // nesting it in the new one.
  return Render(std::move(kind), CauseOf(err));
}

shared::Error WithRecovery(const shared::Error& err, shared::Duration retry_after) {
  const auto* existing = shared::kind_of<ChartError>(err);
  if (existing == nullptr) return err;
  ChartError kind = *existing;
  kind.Recoverable = true;
  kind.RetryAfter = retry_after;
  return Render(std::move(kind), CauseOf(err));
}

shared::Error NewValidationError(std::string field, std::string value, std::string constraint) {
  shared::Error cause(fmt::format("constraint violation: {}", constraint));
  ValidationError kind;
  // Recoverable keeps its default of false, so a bad value is reported as not worth a retry.
  kind.Chart = MakeKind("validation", "configuration");
  // Both texts must be formatted before the strings are moved into the kind below. Only the text
  // without a field carries the "constraint violation: " prefix, because it quotes the cause.
  std::string text = field.empty() ? fmt::format("validation failed: {}", cause.message())
                                   : fmt::format("validation failed for field '{}': {} (value: '{}')", field,
                                                 constraint, value);
  kind.Field = std::move(field);
  kind.Value = std::move(value);
  kind.Constraint = std::move(constraint);
  return shared::Error::Typed(std::move(kind), std::move(text), std::move(cause));
}

// Each function holds one static error, built on first use, and returns a reference to it, so
// every caller gets the same object and no order of static initialisation matters.
#define NIMBREL_CHART_SENTINEL(name, text)   \
  const shared::Error& name() {              \
    static const shared::Error sentinel(text); \
    return sentinel;                         \
  }

NIMBREL_CHART_SENTINEL(ErrChartNotFound, "chart not found")
NIMBREL_CHART_SENTINEL(ErrChartAlreadyInstalled, "chart already installed")
NIMBREL_CHART_SENTINEL(ErrInvalidConfiguration, "invalid configuration")
NIMBREL_CHART_SENTINEL(ErrClusterNotReady, "cluster not ready")
NIMBREL_CHART_SENTINEL(ErrHelmNotAvailable, "helm not available")
NIMBREL_CHART_SENTINEL(ErrKubectlNotAvailable, "kubectl not available")
NIMBREL_CHART_SENTINEL(ErrInsufficientResources, "insufficient cluster resources")
NIMBREL_CHART_SENTINEL(ErrNetworkTimeout, "network timeout")
NIMBREL_CHART_SENTINEL(ErrAuthenticationFailed, "authentication failed")
NIMBREL_CHART_SENTINEL(ErrPermissionDenied, "permission denied")

#undef NIMBREL_CHART_SENTINEL

}  // namespace nimbrel::chart
