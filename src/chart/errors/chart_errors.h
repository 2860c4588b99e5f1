#pragma once
// The error kinds of the chart installation. A chart error names the
// operation, the component and (where known) the cluster, so a report reads
// as one sentence, and it says whether the installation retry should try
// again.

#include <chrono>
#include <string>
#include <string_view>

#include "shared/error/error.h"
#include "shared/report/recoverable_error.h"
#include "shared/text/go_format.h"

namespace nimbrel::chart {

struct ChartError final : shared::ErrorKind, shared::report::RecoverableError {
  std::string Operation;  // "installation", "clone", "waiting", ...
  std::string Component;  // "ArgoCD", "app-of-apps", ...
  std::string ClusterName;
  std::chrono::system_clock::time_point Timestamp;
  bool Recoverable = false;
  shared::Duration RetryAfter{0};

  [[nodiscard]] std::string_view TypeName() const override { return "*errors.ChartError"; }
  [[nodiscard]] bool IsRecoverable() const override { return Recoverable; }
  [[nodiscard]] shared::Duration GetRetryAfter() const override { return RetryAfter; }
};

// A configuration value that breaks a rule. Not a chart error itself (a
// wrap turns it into one), but it answers the same questions.
struct ValidationError final : shared::ErrorKind, shared::report::RecoverableError {
  ChartError Chart;  // operation "validation", component "configuration"
  std::string Field;
  std::string Value;
  std::string Constraint;

  [[nodiscard]] std::string_view TypeName() const override { return "*errors.ValidationError"; }
  [[nodiscard]] bool IsRecoverable() const override { return Chart.Recoverable; }
  [[nodiscard]] shared::Duration GetRetryAfter() const override { return Chart.RetryAfter; }
};

// Errors are immutable values, so the Go-style setters return a new error:
// the same chart error with the field changed and its text re-rendered.
// Errors that are not themselves chart errors come back unchanged.

// "chart <op> failed for <component>: <cause>", not recoverable.
shared::Error NewChartError(std::string operation, std::string component, shared::Error cause);
shared::Error NewRecoverableChartError(std::string operation, std::string component, shared::Error cause,
                                       shared::Duration retry_after);
// `err` itself when it is a chart error (its operation, component and
// recovery flags win), otherwise a new chart error around it.
shared::Error WrapAsChartError(std::string operation, std::string component, shared::Error err);
// "... on cluster <name>" once a cluster is named.
shared::Error WithCluster(const shared::Error& err, std::string cluster_name);
shared::Error WithRecovery(const shared::Error& err, shared::Duration retry_after);

// "validation failed for field '<field>': <constraint> (value: '<value>')",
// or "validation failed: constraint violation: <constraint>" without a field.
shared::Error NewValidationError(std::string field, std::string value, std::string constraint);

// Sentinels of the chart subsystem (compare with shared::is).
const shared::Error& ErrChartNotFound();
const shared::Error& ErrChartAlreadyInstalled();
const shared::Error& ErrInvalidConfiguration();
const shared::Error& ErrClusterNotReady();
const shared::Error& ErrHelmNotAvailable();
const shared::Error& ErrKubectlNotAvailable();
const shared::Error& ErrInsufficientResources();
const shared::Error& ErrNetworkTimeout();
const shared::Error& ErrAuthenticationFailed();
const shared::Error& ErrPermissionDenied();

}  // namespace nimbrel::chart
