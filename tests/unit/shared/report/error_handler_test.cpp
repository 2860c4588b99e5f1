/*
 * Checks what an error prints and what the command gets back. The handler tells apart
 * interruptions, errors reported earlier, kinds that bring advice or a headline of their own, and
 * the rest, which get a generic report. Interruptions and earlier reports come back as an outcome
 * with an exit status; a plain failure is printed and comes back empty, so the command goes on.
 * HandleGlobalError makes the same distinction for a Status but ends the command on a plain
 * failure too, while the confirmation helpers leave ordinary failures unprinted.
 */
#include "shared/report/error_handler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include "shared/context/context.h"
#include "shared/error/outcome.h"
#include "shared/report/hinted_error.h"
#include "shared/report/troubleshooting_error.h"
#include "support/output_capture.h"

namespace nimbrel::shared::report {
namespace {

using testing::OutputCapture;

// A typed failure whose text quotes what a program printed.
struct ProgramFailure : ErrorKind {
  [[nodiscard]] std::string_view TypeName() const override { return "ProgramFailure"; }
};

struct InterruptionCase {
  const char* name;
  Error err;
  // Stands for two things at once: an outcome comes back, and the cancellation notice is printed.
  bool interruption;
};

// The texts name an interruption only for errors that carry no kind: a typed
// failure is a failure whatever its text quotes.
TEST(ErrorHandler, CancellationPatternsApplyToUntypedErrorsOnly) {
  // Matching ignores case but not spelling: "Context Canceled" is an interruption and "context
  // cancelled" is not, although "user cancelled" and "Operation Cancelled" are. The rows with
  // ProgramFailure hold matching words and must still count as failures, wrapped or not.
  const InterruptionCase cases[] = {
      {"selection text", Error("selection failed: ^C"), true},
      {"lower-case ^c", Error("cluster selection failed: ^c"), true},
      {"bare word", Error("interrupted"), true},
      {"any case", Error("the run was INTERRUPTED by a signal"), true},
      {"context text", Error("failed: Context Canceled"), true},
      {"double l", Error("context cancelled"), false},
      {"user cancelled", Error("user cancelled the trust step"), true},
      {"operation cancelled", Error("Operation Cancelled"), true},
      {"plain failure", Error("failed to list clusters: exit status 1"), false},
      {"empty", Error(""), false},
      {"typed, quoting a program", Error::Typed(ProgramFailure{}, "helm said: interrupted"), false},
      {"wrapping a typed failure", Wrap("failed to install", Error::Typed(ProgramFailure{}, "context canceled")),
       false},
      {"typed interruption", Interrupted("^C"), true},
      {"cancelled context", Wrap("helm", ContextCanceled()), true},
  };
  for (const auto& c : cases) {
    OutputCapture out;
    const auto outcome = NewErrorHandler(false).HandleError(c.err);
    EXPECT_EQ(outcome.has_value(), c.interruption) << c.name;
    // The first capture is read before the second one starts, so the two calls are judged
    // separately.
    EXPECT_EQ(out.text().find("Operation cancelled by user.") != std::string::npos, c.interruption) << c.name;
    OutputCapture global;
    (void)HandleGlobalError(Fail(c.err), false);
    // The global path must reach the same verdict as the handler on the same error.
    EXPECT_EQ(global.text().find("Operation cancelled by user.") != std::string::npos, c.interruption) << c.name;
  }
}

TEST(ErrorHandler, GenericReportWithoutVerbose) {
  OutputCapture out;
  NewErrorHandler(false).HandleError(Error("failed to list clusters: boom"));
  EXPECT_EQ(out.text(), "  ERROR   ❌ Operation failed\n  Error: failed to list clusters: boom\n");
}

TEST(ErrorHandler, VerboseReportShowsDetailsAndType) {
  OutputCapture out;
  NewErrorHandler(true).HandleError(Wrap("failed to list clusters", Error("boom")));
  // The type line names the outermost error, the wrapper, and not the "boom" inside it. Verbose
  // output also labels the text "Details" where the short report says "Error".
  EXPECT_EQ(out.text(), "  ERROR   ❌ Operation failed\n  Details: failed to list clusters: boom\n  Type: WrappedError\n");
}

// An error kind that comes with advice, as the chart's missing-branch error does.
struct AdvisedError : ErrorKind, HintedError {
  [[nodiscard]] std::string_view TypeName() const override { return "AdvisedError"; }
  [[nodiscard]] std::string_view Hint() const override { return "Please check the branch name"; }
};

TEST(ErrorHandler, MessageThenHintOnlyWhenNotWrapped) {
  // Used bare and then wrapped. Bare, its own message becomes the heading and the hint follows.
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
    // Once wrapped, the report falls back to the generic heading, and the inner message is still
    // part of the text.
    NewErrorHandler(false).HandleError(Wrap("installation failed", advised));
    EXPECT_NE(out.text().find("❌ Operation failed"), std::string::npos);
    EXPECT_NE(out.text().find("branch 'feature-x' does not exist in repository"), std::string::npos);
  }
}

// An error kind that heads its own report, as a failed cluster creation does.
struct TroubledError : ErrorKind, TroubleshootingError {
  std::optional<Troubleshooting> steps;
  // Taking an optional lets one kind cover both reports, with steps and without.
  explicit TroubledError(std::optional<Troubleshooting> s) : steps(std::move(s)) {}
  [[nodiscard]] std::string_view TypeName() const override { return "TroubledError"; }
  [[nodiscard]] std::string_view Headline() const override { return "❌ Failed to build the thing"; }
  // The pointer leads into this object, so it is valid only while the error lives; null means
  // there are no steps to show.
  [[nodiscard]] const Troubleshooting* Steps() const override { return steps ? &*steps : nullptr; }
};

TEST(ErrorHandler, TroubleshootingHeadsTheReportEvenWhenWrapped) {
  // The first member becomes the "Issue" line; the list is numbered from 1 in the order given
  // here.
  const Troubleshooting steps{"the thing broke", {"Check the first: one", "Check the second: two"}};
  {
    OutputCapture out;
    // Neither "outer" nor "thing failed" is printed: the headline and the issue take the place of
    // the message.
    NewErrorHandler(false).HandleError(Wrap("outer", Error::Typed(TroubledError(steps), "thing failed")));
    EXPECT_EQ(out.text(),
              "  ERROR   ❌ Failed to build the thing\n"
              "  Issue: the thing broke\n"
              "\n"
              " INFO  🔧 Troubleshooting steps:\n"
              "  1. Check the first: one\n"
              "  2. Check the second: two\n");
  }
  {
    OutputCapture out;
    // Without steps, the verbose report shows the error's text under the headline. The escape and
    // bell bytes would make a terminal change its title, so each is replaced by U+FFFD, while the
    // printable characters between them stay. Unlike the generic verbose report, this one has no
    // type line.
    NewErrorHandler(true).HandleError(Error::Typed(TroubledError(std::nullopt), "thing failed: \x1b]0;x\a"));
    EXPECT_EQ(out.text(), "  ERROR   ❌ Failed to build the thing\n  Details: thing failed: \uFFFD]0;x\uFFFD\n");
  }
  {
    // The words alone are no longer enough: only the kind heads the report.
    OutputCapture out;
    NewErrorHandler(false).HandleError(Error("cluster create operation failed: name taken"));
    EXPECT_EQ(out.text(), "  ERROR   ❌ Operation failed\n  Error: cluster create operation failed: name taken\n");
  }
}

// The ways a command ends here: the outcome that comes back, its status and
// what was printed on the way.
TEST(ErrorHandler, EndingsComeBackAsReportedOutcomes) {
  // The leading newline puts the notice on a line of its own when the cursor is in the middle of
  // one, as after a prompt.
  const std::string cancelled = "\n INFO  Operation cancelled by user.\n";
  // Reported once already, with status 1. Passing it on, wrapped or not, must keep that status and
  // print nothing, or the user would see the notice twice.
  const Error already = Reported(1, Interrupted("^C"));
  struct Case {
    const char* name;
    // Deferred, so that what the call prints lands in the capture of its own row.
    std::function<std::optional<Error>()> run;
    int exit_code;  // -1: the command goes on
    std::string printed;
  };
  // The lambdas that use `already` refer to the local variable, which works because the loop below
  // runs while it is in scope.
  const std::vector<Case> cases = {
      {"interrupted selection text", [] { return NewErrorHandler(false).HandleError(Error("selection failed: ^C")); },
       1, cancelled},
      {"typed interruption, wrapped",
       [] { return NewErrorHandler(false).HandleError(Wrap("cluster selection failed", Interrupted("^C"))); }, 1,
       cancelled},
      {"cancelled context", [] { return NewErrorHandler(false).HandleError(Wrap("k3d", ContextCanceled())); }, 1,
       cancelled},
      {"reported earlier", [&] { return NewErrorHandler(false).HandleError(Wrap("confirmation failed", already)); },
       1, ""},
      {"plain failure", [] { return NewErrorHandler(false).HandleError(Error("boom")); }, -1,
       "  ERROR   ❌ Operation failed\n  Error: boom\n"},
      // Decided by kind: the prompts return one for Ctrl+C.
      {"confirmation failing with the word", [] { return HandleConfirmationError(Error("interrupt")); }, -1, ""},
      {"typed interrupted confirmation", [] { return HandleConfirmationError(Interrupted()); }, 1, cancelled},
      {"confirmation reported by the prompt", [&] { return HandleConfirmationError(already); }, 1, ""},
  };
  for (const auto& c : cases) {
    OutputCapture out;
    const auto outcome = c.run();
    EXPECT_EQ(outcome ? ReportedExitCode(*outcome) : -1, c.exit_code) << c.name;
    EXPECT_EQ(out.text(), c.printed) << c.name;
  }
}

TEST(HandleGlobalError, ReportsAndEndsTheCommand) {
  {
    OutputCapture out;
    // Success passes through silently, even with verbose on.
    EXPECT_TRUE(HandleGlobalError(Ok(), true).has_value());
    EXPECT_EQ(out.text(), "");
  }
  {
    OutputCapture out;
    // HandleError comes back empty for the same "boom"; here the report is identical, but the
    // result is a failure with status 1.
    const Status ended = HandleGlobalError(Fail("boom"), false);
    ASSERT_FALSE(ended);
    EXPECT_EQ(ReportedExitCode(ended.error()), 1);
    EXPECT_EQ(out.text(), "  ERROR   ❌ Operation failed\n  Error: boom\n");
  }
  {
    OutputCapture out;
    const Status ended = HandleGlobalError(Fail(Interrupted()), false);
    ASSERT_FALSE(ended);
    EXPECT_EQ(ReportedExitCode(ended.error()), 1);
    // The reported error still counts as an interruption, so a caller can tell it from an ordinary
    // failure.
    EXPECT_TRUE(IsInterrupted(ended.error()));
    EXPECT_EQ(out.text(), "\n INFO  Operation cancelled by user.\n");
  }
}

TEST(ConfirmationErrors, OnlyInterruptionsEndTheCommand) {
  EXPECT_FALSE(HandleConfirmationError(Error("keyboard went away")));
  // The word in the text changes nothing here, whereas HandleError takes a bare "interrupted" as a
  // cancellation.
  EXPECT_FALSE(HandleConfirmationError(Error("was interrupted")));

  EXPECT_TRUE(WrapConfirmationError(Ok(), "confirmation failed").has_value());
  // A failure gets the context put in front of its text, and the original stays reachable as the
  // cause.
  const Status wrapped = WrapConfirmationError(Fail("no tty"), "confirmation failed");
  ASSERT_FALSE(wrapped);
  EXPECT_EQ(wrapped.error().message(), "confirmation failed: no tty");
  // Stops the test on a null cause, because the next check follows the pointer.
  ASSERT_NE(wrapped.error().cause(), nullptr);
  EXPECT_EQ(wrapped.error().cause()->message(), "no tty");
}

}  // namespace
}  // namespace nimbrel::shared::report
