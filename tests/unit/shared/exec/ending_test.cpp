#include "shared/error/ending.h"

#include <gtest/gtest.h>

#include "shared/context/context.h"
#include "shared/error/outcome.h"
#include "shared/exec/command_executor.h"

namespace nimbrel::shared {
namespace {

using exec::ErrCommandFailed;

Error RunFailure(ErrCommandFailed::Ending how, Error cause) {
  return exec::CommandFailure("k3d cluster list", ErrCommandFailed(how, -1), cause);
}

// The first ending named along the chain decides, wherever it sits, and
// wrapping (a report, a failed run around a context's reason) keeps it.
TEST(EndingOf, FirstNamedEndingAlongTheChain) {
  const struct {
    const char* name;
    Error err;
    Ending want;
  } cases[] = {
      {"plain failure", Error("boom"), Ending::kFailed},
      {"declined", Declined(), Ending::kDeclined},
      {"interrupted", Interrupted("^C"), Ending::kInterrupted},
      {"reported interruption", Reported(1, Interrupted("^C")), Ending::kInterrupted},
      {"reported failure", Reported(1, Error("boom")), Ending::kFailed},
      {"bare cancellation", ContextCanceled(), Ending::kInterrupted},
      {"signal", SignalInterruption(), Ending::kInterrupted},
      {"closed output", OutputClosed(), Ending::kOutputClosed},
      {"deadline", DeadlineExceeded(), Ending::kDeadline},
      {"wrapped deadline", Wrap("failed to list clusters", DeadlineExceeded()), Ending::kDeadline},
      {"run ended by a deadline",
       RunFailure(ErrCommandFailed::Ending::kSignal, Error::Wrapping("signal: terminated", DeadlineExceeded())),
       Ending::kDeadline},
      {"run ended by the user",
       RunFailure(ErrCommandFailed::Ending::kExitStatus, Error::Wrapping("exit status 0", SignalInterruption())),
       Ending::kInterrupted},
      {"run past its time limit", RunFailure(ErrCommandFailed::Ending::kTimeLimit, Error("signal: killed")),
       Ending::kTimeLimit},
      {"run that failed by itself", RunFailure(ErrCommandFailed::Ending::kExitStatus, Error("exit status 1")),
       Ending::kFailed},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EndingOf(c.err), c.want) << c.name;
    EXPECT_EQ(EndingOf(Status(Fail(c.err))), c.want) << c.name;
  }
  EXPECT_EQ(EndingOf(Ok()), Ending::kFinished);
}

// A context says why it ended; a deadline is never the user's cancellation.
TEST(EndOf, NamesWhyTheContextEnded) {
  {
    auto [ctx, cancel] = WithCancel(Context::Background());
    cancel();
    EXPECT_EQ(EndingOf(EndOf(ctx)), Ending::kInterrupted);
    EXPECT_TRUE(is(EndOf(ctx), ContextCanceled()));
  }
  {
    auto [root, cancel] = WithCancel(Context::Background());
    auto [child, release] = WithCancel(root);
    cancel.Cancel(OutputClosed());
    EXPECT_EQ(EndingOf(EndOf(child)), Ending::kOutputClosed);
    EXPECT_TRUE(IsCancellation(EndOf(child)));
    EXPECT_FALSE(IsInterrupted(EndOf(child)));
  }
  {
    auto [ctx, cancel] = WithTimeout(Context::Background(), Duration::zero());
    EXPECT_EQ(EndingOf(EndOf(ctx)), Ending::kDeadline);
    EXPECT_FALSE(WasInterrupted(ctx));
    EXPECT_FALSE(IsCancellation(EndOf(ctx)));
    EXPECT_FALSE(InterruptionOf(ctx));
  }
}

}  // namespace
}  // namespace nimbrel::shared
