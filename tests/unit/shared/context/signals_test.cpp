/*
 * Raises real signals in the test process and checks who receives them. While at least one
 * SignalSubscription or SignalWatcher exists, SIGINT and SIGTERM are delivered to the subscribers;
 * once the last is gone, the default action is back and a signal ends the process. Each test
 * therefore needs a live subscriber before it raises anything, except the death test, which does
 * so in a child process.
 */
#include "shared/context/signals.h"

#include <atomic>
#include <csignal>
#include <memory>

#include <gtest/gtest.h>

namespace nimbrel::shared {
namespace {

using namespace std::chrono_literals;

// Waits at most a few seconds, so a lost signal fails the test instead of hanging it.
std::optional<int> WaitBriefly(SignalSubscription& sub) {
  auto [ctx, cancel] = WithTimeout(Context::Background(), 5s);
  return sub.Wait(ctx);
}

bool DefaultDisposition(int sig) {
  // Passing no new action makes sigaction only read the current one.
  struct sigaction current {};
  ::sigaction(sig, nullptr, &current);
  return current.sa_handler == SIG_DFL;
}

TEST(SignalsTest, EverySubscriberReceivesTheSignal) {
  SignalSubscription first;
  SignalSubscription second;
  ASSERT_EQ(::raise(SIGINT), 0);
  EXPECT_EQ(WaitBriefly(first), SIGINT);
  EXPECT_EQ(WaitBriefly(second), SIGINT);
  EXPECT_FALSE(first.TryReceive().has_value());
}

TEST(SignalsTest, QueueHoldsOneSignalAndDropsTheRest) {
  SignalSubscription slow;   // never drains until the end
  SignalSubscription drain;  // tells us when both signals were dispatched
  ::raise(SIGINT);
  EXPECT_EQ(WaitBriefly(drain), SIGINT);
  ::raise(SIGTERM);
  EXPECT_EQ(WaitBriefly(drain), SIGTERM);  // `slow` was offered SIGTERM before `drain`
  // The older signal stays: a full queue drops the newcomer and does not overwrite.
  EXPECT_EQ(slow.TryReceive(), SIGINT);
  EXPECT_FALSE(slow.TryReceive().has_value());
}

TEST(SignalsTest, WaitReturnsNothingWhenTheContextEnds) {
  SignalSubscription sub;
  auto [ctx, cancel] = WithTimeout(Context::Background(), 20ms);
  EXPECT_FALSE(sub.Wait(ctx).has_value());
}

TEST(SignalsTest, DefaultDispositionReturnsWithTheLastSubscriber) {
  ASSERT_TRUE(DefaultDisposition(SIGINT));
  {
    SignalSubscription a;
    {
      SignalSubscription b;
      // One subscription takes over both signals, and b leaving must not restore them while a
      // remains.
      EXPECT_FALSE(DefaultDisposition(SIGINT));
    }
    EXPECT_FALSE(DefaultDisposition(SIGTERM));
  }
  EXPECT_TRUE(DefaultDisposition(SIGINT));
  EXPECT_TRUE(DefaultDisposition(SIGTERM));
}

TEST(SignalsDeathTest, SignalWithoutSubscriberEndsTheProcess) {
  // This style runs the test binary afresh for the child instead of only forking, which matters
  // when other threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        { SignalSubscription passing; }
        ::raise(SIGTERM);
        std::this_thread::sleep_for(5s);
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

TEST(SignalsTest, WatcherRunsItsCallbackOnSignal) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  {
    SignalWatcher watcher([&cancel = cancel](int sig) {
      if (sig == SIGTERM) cancel();
    });
    ::raise(SIGTERM);
    // Waits inside the block, since the watcher has to live until its callback has run.
    EXPECT_FALSE(ctx.WaitFor(5s));
  }
  EXPECT_TRUE(is(*ctx.err(), ContextCanceled()));
  EXPECT_TRUE(DefaultDisposition(SIGTERM));
}

TEST(SignalsTest, WatcherMayEndItselfFromItsCallback) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  // Keeps a subscriber alive throughout, so no signal here ends the process.
  SignalSubscription keeper;
  std::atomic<int> calls = 0;
  auto watcher = std::make_unique<std::unique_ptr<SignalWatcher>>();
  *watcher = std::make_unique<SignalWatcher>([&, &cancel = cancel](int) {
    ++calls;
    // Destroys the watcher from inside its own callback. The cancel after it still uses the
    // captures, so the callback must outlast the watcher.
    watcher->reset();
    cancel();
  });
  ::raise(SIGTERM);
  // cancel runs after the reset, so once this returns the watcher is gone and the second signal
  // can reach only keeper.
  EXPECT_FALSE(ctx.WaitFor(5s));
  ASSERT_EQ(WaitBriefly(keeper), SIGTERM);
  ::raise(SIGTERM);
  ASSERT_EQ(WaitBriefly(keeper), SIGTERM);
  EXPECT_EQ(calls.load(), 1);
  EXPECT_EQ(*watcher, nullptr);
}

}  // namespace
}  // namespace nimbrel::shared
