#include "chart/errors/chart_errors.h"

#include <gtest/gtest.h>

#include <chrono>

#include "chart/errors/branch_not_found_error.h"
#include "chart/services/installation_retry_policy.h"
#include "shared/report/error_handler.h"
#include "shared/report/retry.h"
#include "support/output_capture.h"

namespace nimbrel::chart {
namespace {

using namespace std::chrono_literals;
using shared::Error;

TEST(ChartError, TextNamesOperationComponentAndCluster) {
  const Error plain = NewChartError("installation", "ArgoCD", Error("helm exploded"));
  EXPECT_EQ(plain.message(), "chart installation failed for ArgoCD: helm exploded");
  const Error on_cluster = WithCluster(plain, "dev");
  EXPECT_EQ(on_cluster.message(), "chart installation failed for ArgoCD on cluster dev: helm exploded");
  ASSERT_NE(on_cluster.cause(), nullptr);
  EXPECT_EQ(on_cluster.cause()->message(), "helm exploded");
  const auto* kind = shared::kind_of<ChartError>(on_cluster);
  ASSERT_NE(kind, nullptr);
  EXPECT_FALSE(kind->IsRecoverable());
  EXPECT_EQ(kind->GetRetryAfter(), 0s);
}

TEST(ChartError, WrappingAChartErrorKeepsItsOwnFieldsAndRecovery) {
  Error inner = WithCluster(NewRecoverableChartError("clone", "Git repository", Error("network down"), 10s), "dev");
  Error outer = inner;
  for (int i = 0; i < 3; ++i) outer = WrapAsChartError("installation", "chart", outer);
  EXPECT_TRUE(outer.same(inner));
  const auto* kind = shared::kind_of<ChartError>(outer);
  ASSERT_NE(kind, nullptr);
  EXPECT_EQ(kind->Operation, "clone");
  EXPECT_TRUE(kind->IsRecoverable());
  EXPECT_EQ(kind->GetRetryAfter(), 10s);
  // The installation retry policy consults the error itself.
  EXPECT_TRUE(InstallationRetryPolicy().ShouldRetry(outer, 0));
  EXPECT_FALSE(
      InstallationRetryPolicy().ShouldRetry(NewChartError("installation", "ArgoCD", Error("rate limited")), 0));
}

// Plain errors are judged by their text: Helm's passing conditions, case-sensitive.
TEST(InstallationRetryPolicy, RetriesPassingConditionsByText) {
  const auto policy = InstallationRetryPolicy();
  struct Case {
    const char* text;
    int attempt;
    bool retried;
  };
  const Case cases[] = {
      {"helm not ready", 0, true},          {"Error: tiller not ready yet", 1, true},
      {"resource conflict on apply", 0, true}, {"helm: rate limited by server", 0, true},
      {"temporary failure in name resolution", 0, true},
      {"network timeout", 0, false},        {"Rate Limited", 0, false},
      {"rate limited", 3, false},  // attempts used up
  };
  for (const Case& c : cases) EXPECT_EQ(policy.ShouldRetry(Error(c.text), c.attempt), c.retried) << c.text;
  EXPECT_EQ(policy.GetMaxAttempts(), 3);
  EXPECT_EQ(policy.BaseDelay, 10s);
}

TEST(ChartError, WithRecoveryMakesItRetryable) {
  const Error err = WithRecovery(NewChartError("waiting", "ArgoCD applications", Error("slow")), 30s);
  const auto* kind = shared::kind_of<ChartError>(err);
  ASSERT_NE(kind, nullptr);
  EXPECT_TRUE(kind->Recoverable);
  EXPECT_EQ(kind->RetryAfter, 30s);
  EXPECT_EQ(err.message(), "chart waiting failed for ArgoCD applications: slow");
  // Not a chart error: nothing to set.
  EXPECT_TRUE(WithCluster(Error("plain"), "dev").message() == "plain");
}

TEST(ValidationError, TextsWithAndWithoutField) {
  const Error with_field = NewValidationError("GitHubRepo", "empty", "GitHub repository URL is required");
  EXPECT_EQ(with_field.message(),
            "validation failed for field 'GitHubRepo': GitHub repository URL is required (value: 'empty')");
  const Error without_field = NewValidationError("", "x", "must be set");
  EXPECT_EQ(without_field.message(), "validation failed: constraint violation: must be set");
  const auto* kind = shared::kind_of<ValidationError>(with_field);
  ASSERT_NE(kind, nullptr);
  EXPECT_EQ(kind->Chart.Operation, "validation");
  EXPECT_EQ(kind->Chart.Component, "configuration");
  EXPECT_FALSE(kind->IsRecoverable());

  // A validation error is no chart error object: a wrap gives a new one around it.
  const Error wrapped = WrapAsChartError("installation", "app-of-apps", with_field);
  EXPECT_FALSE(wrapped.same(with_field));
  EXPECT_EQ(wrapped.message(), "chart installation failed for app-of-apps: " + with_field.message());
  EXPECT_NE(shared::as<ValidationError>(wrapped), nullptr);
}

TEST(ChartSentinels, TextsAndIdentity) {
  EXPECT_EQ(ErrHelmNotAvailable().message(), "helm not available");
  EXPECT_EQ(ErrInsufficientResources().message(), "insufficient cluster resources");
  const Error wrapped = shared::Wrap("probe", ErrHelmNotAvailable());
  EXPECT_TRUE(shared::is(wrapped, ErrHelmNotAvailable()));
  EXPECT_FALSE(shared::is(Error("helm not available"), ErrHelmNotAvailable()));
}

TEST(BranchNotFoundReport, ShowsTheBranchThenTheHint) {
  testing::OutputCapture out;
  shared::report::NewErrorHandler(false).HandleError(NewBranchNotFoundError("feature-x"));
  EXPECT_EQ(out.text(),
            "  ERROR   branch 'feature-x' does not exist in repository. Please check if the branch name is correct "
            "or use 'main' branch\n"
            " INFO  Please check if the branch name is correct or use 'main' branch\n");
}

}  // namespace
}  // namespace nimbrel::chart
