/*
 * Checks when a failed step runs again and how long the wait before it is. An
 * ExponentialBackoffPolicy decides both from the error and the attempt number; a RetryExecutor
 * runs the step, consults the policy and waits through a sleeper. The executor tests replace the
 * sleeper and fix the random source, so the delays are exact and no real time passes. A cancelled
 * context ends the loop with its own error instead of the step's.
 */
#include "shared/report/retry.h"

#include <gtest/gtest.h>

#include <vector>

#include "shared/report/recoverable_error.h"

namespace nimbrel::shared::report {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

// The verdict is a flag, so that a test can set the kind's answer against what the text alone
// would give.
struct RecoverableKind : ErrorKind, RecoverableError {
  bool recoverable;
  explicit RecoverableKind(bool r) : recoverable(r) {}
  [[nodiscard]] std::string_view TypeName() const override { return "RecoverableKind"; }
  [[nodiscard]] bool IsRecoverable() const override { return recoverable; }
  [[nodiscard]] Duration GetRetryAfter() const override { return seconds(1); }
};

// A policy of the kind a caller builds: three attempts, 10 s apart at first,
// retrying two texts.
ExponentialBackoffPolicy textPolicy() {
  ExponentialBackoffPolicy policy = NewExponentialBackoffPolicy(3, seconds(10));
  policy.RetryableErrs = {"temporary failure", "rate limited"};
  return policy;
}

// Fixes the draw that spreads a delay. The offset is (2r - 1) times 10 %: r = 0 takes off a tenth,
// 0.5 changes nothing and 0.99 adds 9.8 %.
ExponentialBackoffPolicy fixedRandomPolicy(double r) {
  ExponentialBackoffPolicy policy = NewExponentialBackoffPolicy(3, seconds(10));
  policy.random = [r] { return r; };
  return policy;
}

TEST(ExponentialBackoffPolicy, DelaysGrowAreCappedAndJittered) {
  struct Case {
    int attempt;
    double r;
    Duration expected;
  };
  // From attempt 1 on, the delay doubles: 10 s, 20 s, 40 s. Attempt 10 would give 5120 s and is
  // cut to 300 s. Jitter comes after the cap and may exceed it: 300 s times 1.098 is 329.4 s.
  const Case cases[] = {
      {0, 0.9, seconds(10)},                // base delay, no jitter below attempt 1
      {1, 0.5, seconds(10)},                // r = 0.5: zero offset
      {1, 0.0, seconds(9)},                 // -10 %
      {2, 0.5, seconds(20)},
      {3, 0.5, seconds(40)},
      {10, 0.5, minutes(5)},                // capped
      {10, 0.99, Duration(329'400'000'000)},  // capped, then up to +10 %
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fixedRandomPolicy(c.r).GetDelay(c.attempt), c.expected) << "attempt " << c.attempt << " r " << c.r;
  }
  ExponentialBackoffPolicy no_jitter = NewExponentialBackoffPolicy(3, seconds(10));
  no_jitter.Jitter = false;
  // Needs no fixed draw: with jitter off, attempt 2 gives exactly 20 s.
  EXPECT_EQ(no_jitter.GetDelay(2), seconds(20));
}

TEST(ExponentialBackoffPolicy, ShouldRetryByTextKindAndAttempt) {
  const ExponentialBackoffPolicy install = textPolicy();
  // The phrase may stand anywhere in the text.
  EXPECT_TRUE(install.ShouldRetry(Error("helm: rate limited by server"), 0));
  EXPECT_FALSE(install.ShouldRetry(Error("network timeout"), 0));
  EXPECT_FALSE(install.ShouldRetry(Error("Rate Limited"), 0));  // case-sensitive
  EXPECT_FALSE(install.ShouldRetry(Error("rate limited"), 3));  // attempts used up

  EXPECT_TRUE(install.ShouldRetry(Error::Typed(RecoverableKind(true), "anything"), 1));
  // The kind's answer wins over the text, which would be retried on its own.
  EXPECT_FALSE(install.ShouldRetry(Error::Typed(RecoverableKind(false), "rate limited"), 1));
  // A wrapper is judged by its own text, not by the kind it wraps.
  EXPECT_FALSE(install.ShouldRetry(Wrap("outer", Error::Typed(RecoverableKind(true), "x")), 1));

  // Keeps the list of texts that the factory sets, which textPolicy replaces; that is why a
  // refused connection is retried here.
  const ExponentialBackoffPolicy general = NewExponentialBackoffPolicy(5, seconds(1));
  EXPECT_TRUE(general.ShouldRetry(Error("dial: connection refused"), 0));
  EXPECT_EQ(general.GetMaxAttempts(), 5);
  EXPECT_EQ(general.MaxDelay, minutes(5));
}

struct RetryFixture : ::testing::Test {
  // Collects the delays asked for, in order, across all executors that one test makes.
  std::vector<Duration> slept;
  // Overrides the policy's random source so that the recorded waits carry no jitter. The sleeper
  // refers to this fixture, so the executor must not outlive it.
  RetryExecutor make(ExponentialBackoffPolicy policy) {
    policy.random = [] { return 0.5; };
    RetryExecutor executor(std::make_shared<ExponentialBackoffPolicy>(std::move(policy)));
    executor.SetSleeper([this](const Context& ctx, Duration d) {
      slept.push_back(d);
      // False reports that the context ended during the wait.
      return !ctx.done();
    });
    return executor;
  }
};

TEST_F(RetryFixture, RetriesRetryableErrorsUpToTheLimit) {
  int runs = 0;
  const Status status = make(textPolicy()).Execute(Context::Background(), [&]() -> Status {
    ++runs;
    return Fail("temporary failure in name resolution");
  });
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "temporary failure in name resolution");
  EXPECT_EQ(runs, 3);
  // Three runs have two waits between them; the last failure returns without another one.
  EXPECT_EQ(slept, (std::vector<Duration>{seconds(10), seconds(20)}));
}

TEST_F(RetryFixture, StopsAtOnceOnSuccessOrNonRetryableError) {
  int runs = 0;
  EXPECT_TRUE(make(textPolicy()).Execute(Context::Background(), [&]() -> Status {
    return ++runs < 2 ? Fail("rate limited") : Ok();
  }));
  EXPECT_EQ(runs, 2);

  runs = 0;
  EXPECT_FALSE(make(textPolicy()).Execute(Context::Background(), [&]() -> Status {
    ++runs;
    return Fail("chart not found");
  }));
  EXPECT_EQ(runs, 1);
  // Still the single wait from the first half: `slept` was not cleared, and the second error
  // brought no retry.
  EXPECT_EQ(slept.size(), 1U);
}

TEST_F(RetryFixture, CancelledContextRunsNothing) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  cancel();
  int runs = 0;
  const Status status = make(textPolicy()).Execute(ctx, [&]() -> Status {
    ++runs;
    return Ok();
  });
  // Cancellation is noticed before the first run, not just between runs.
  EXPECT_EQ(runs, 0);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "context canceled");
}

TEST_F(RetryFixture, CancellationDuringTheWaitEndsTheLoop) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  RetryExecutor executor = make(textPolicy());
  // Cancels in the middle of the wait and reports it as cut short. This replaces the fixture's
  // sleeper, so nothing is recorded in `slept`.
  executor.SetSleeper([&cancel = cancel](const Context&, Duration) {
    cancel();
    return false;
  });
  int runs = 0;
  const Status status = executor.Execute(ctx, [&]() -> Status {
    ++runs;
    return Fail("rate limited");
  });
  EXPECT_EQ(runs, 1);
  ASSERT_FALSE(status);
  // The context's error takes the place of "rate limited".
  EXPECT_EQ(status.error().message(), "context canceled");
}

TEST_F(RetryFixture, CallbackSeesEachRetry) {
  RetryExecutor executor = make(textPolicy());
  std::vector<int> attempts;
  executor.SetOnRetry([&](const Error&, int attempt, Duration) { attempts.push_back(attempt); });
  (void)executor.Execute(Context::Background(), [] { return Status(Fail("rate limited")); });
  // Retries are numbered from 1; the third failure brings no call, because no retry follows it.
  EXPECT_EQ(attempts, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace nimbrel::shared::report
