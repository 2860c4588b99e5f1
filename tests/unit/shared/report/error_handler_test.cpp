#include "shared/report/error_handler.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "shared/report/hinted_error.h"
#include "support/output_capture.h"

namespace nimbrel::shared::report {
namespace {

using testing::OutputCapture;

struct InterruptionCase {
  const char* message;
  bool interruption;
};

TEST(IsUserInterruption, RecognisesCancellationPatterns) {
  const InterruptionCase cases[] = {
      {"selection failed: ^C", true},
      {"cluster selection failed: ^c", true},
      {"interrupted", true},
      {"the run was INTERRUPTED by a signal", true},
      {"failed: Context Canceled", true},
      {"context cancelled", false},  // double l is a different word
      {"user cancelled the trust step", true},
      {"Operation Cancelled", true},
      {"failed to list clusters: exit status 1", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsUserInterruption(c.message), c.interruption) << c.message;
}

TEST(ErrorHandler, GenericReportWithoutVerbose) {
  OutputCapture out;
  NewErrorHandler(false).HandleError(Error("failed to list clusters: boom"));
  EXPECT_EQ(out.text(), "  ERROR   ❌ Operation failed\n  Error: failed to list clusters: boom\n");
}

TEST(ErrorHandler, VerboseReportShowsDetailsAndType) {
  OutputCapture out;
  NewErrorHandler(true).HandleError(Wrap("failed to list clusters", Error("boom")));
  EXPECT_EQ(out.text(), "  ERROR   ❌ Operation failed\n  Details: failed to list clusters: boom\n  Type: WrappedError\n");
}

// An error kind that comes with advice, as the chart's missing-branch error does.
struct AdvisedError : ErrorKind, HintedError {
  [[nodiscard]] std::string_view TypeName() const override { return "AdvisedError"; }
  [[nodiscard]] std::string_view Hint() const override { return "Please check the branch name"; }
};

TEST(ErrorHandler, MessageThenHintOnlyWhenNotWrapped) {
  const Error advised = Error::Typed(AdvisedError{}, "branch 'feature-x' does not exist in repository");
  {
    OutputCapture out;
    NewErrorHandler(false).HandleError(advised);
    EXPECT_EQ(out.text(),
              "  ERROR   branch 'feature-x' does not exist in repository\n"
              " INFO  Please check the branch name\n");
  }
  {
    OutputCapture out;
    NewErrorHandler(false).HandleError(Wrap("installation failed", advised));
    EXPECT_NE(out.text().find("❌ Operation failed"), std::string::npos);
    EXPECT_NE(out.text().find("branch 'feature-x' does not exist in repository"), std::string::npos);
  }
}

TEST(ErrorHandler, ClusterCreationFailureReports) {
  {
    OutputCapture out;
    NewErrorHandler(false).HandleError(
        Error("cluster create operation failed: command failed: k3d cluster create x (exit code: 1): exit status 1"));
    EXPECT_EQ(out.text(),
              "  ERROR   ❌ Failed to create cluster\n"
              "  Issue: k3d cluster creation failed\n"
              "\n"
              " INFO  🔧 Troubleshooting steps:\n"
              "  1. Check Docker is running: docker info\n"
              "  2. Check available ports: lsof -i :6550\n"
              "  3. Try with different name: nimbrel cluster create my-test\n"
              "  4. Check k3d directly: k3d version\n");
  }
  {
    OutputCapture out;
    NewErrorHandler(false).HandleError(Error("cluster create operation failed: name taken"));
    EXPECT_EQ(out.text(), "  ERROR   ❌ Failed to create cluster\n  Details: cluster create operation failed: name taken\n");
  }
}

TEST(ErrorHandlerDeathTest, InterruptionEndsProcessWithStatusOne) {
  EXPECT_EXIT(NewErrorHandler(false).HandleError(Error("selection failed: ^C")), ::testing::ExitedWithCode(1),
              "");
  EXPECT_EXIT(HandleGlobalError(std::optional<Error>(Error("boom")), false), ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(HandleConfirmationError(Error("interrupt")), ::testing::ExitedWithCode(1), "");
}

TEST(HandleGlobalError, NoErrorReturns) {
  OutputCapture out;
  HandleGlobalError(std::optional<Error>(), false);
  HandleGlobalError(Ok(), true);
  EXPECT_EQ(out.text(), "");
}

TEST(ConfirmationErrors, OnlyExactInterruptTextsEndTheProcess) {
  EXPECT_FALSE(HandleConfirmationError(std::nullopt));
  EXPECT_FALSE(HandleConfirmationError(Error("keyboard went away")));
  EXPECT_FALSE(HandleConfirmationError(Error("was interrupted")));

  EXPECT_TRUE(WrapConfirmationError(Ok(), "confirmation failed").has_value());
  const Status wrapped = WrapConfirmationError(Fail("no tty"), "confirmation failed");
  ASSERT_FALSE(wrapped);
  EXPECT_EQ(wrapped.error().message(), "confirmation failed: no tty");
  ASSERT_NE(wrapped.error().cause(), nullptr);
  EXPECT_EQ(wrapped.error().cause()->message(), "no tty");
}

}  // namespace
}  // namespace nimbrel::shared::report
