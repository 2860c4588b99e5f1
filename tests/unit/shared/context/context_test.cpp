/*
 * Checks how cancellation and deadlines spread through a tree of contexts. WithCancel and
 * WithTimeout each return a context and the function that cancels it; ending a context ends its
 * descendants, while its parent and siblings go on. The end can be seen through done(), err(),
 * WaitFor() and a descriptor for poll, and the tests compare these views. Destroying a cancel
 * function also cancels, so each one is kept in a named variable for as long as its context should
 * stay open.
 */
#include "shared/context/context.h"

#include <poll.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace nimbrel::shared {
namespace {

using namespace std::chrono_literals;

// A timeout of 0 looks without waiting. A timeout or a failed poll counts as not readable, and so
// does an event without POLLIN.
bool Readable(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, timeout_ms) == 1 && (p.revents & POLLIN) != 0;
}

TEST(ContextTest, BackgroundIsNeverDone) {
  const auto ctx = Context::Background();
  EXPECT_FALSE(ctx.done());
  EXPECT_FALSE(ctx.err().has_value());
  EXPECT_FALSE(ctx.deadline().has_value());
  EXPECT_TRUE(ctx.WaitFor(1ms));
  // poll ignores a negative descriptor, so this holds whether or not the background context has a
  // real one.
  EXPECT_FALSE(Readable(ctx.done_fd(), 0));
}

TEST(ContextTest, CancelEndsContextAndDescendantsButNotParent) {
  auto [parent, cancel_parent] = WithCancel(Context::Background());
  auto [child, cancel_child] = WithCancel(parent);
  // The hour is far beyond the test's run, so only the cancelled child can end this context, and
  // the reason must be cancellation.
  auto [grandchild, cancel_grandchild] = WithTimeout(child, 1h);
  auto [sibling, cancel_sibling] = WithCancel(parent);

  cancel_child();
  EXPECT_TRUE(child.done());
  EXPECT_TRUE(grandchild.done());
  ASSERT_TRUE(grandchild.err().has_value());
  EXPECT_TRUE(is(*grandchild.err(), ContextCanceled()));
  EXPECT_EQ(grandchild.err()->message(), "context canceled");
  EXPECT_FALSE(parent.done());
  EXPECT_FALSE(sibling.done());

  cancel_parent();
  EXPECT_TRUE(sibling.done());
}

TEST(ContextTest, ChildOfDoneParentStartsDone) {
  auto [parent, cancel] = WithCancel(Context::Background());
  cancel();
  auto [child, cancel_child] = WithCancel(parent);
  EXPECT_TRUE(child.done());
  EXPECT_TRUE(is(*child.err(), ContextCanceled()));
  // The descriptor is first asked for after the end, so it has to be readable from the start.
  EXPECT_TRUE(Readable(child.done_fd(), 0));
}

TEST(ContextTest, CancelFuncCancelsWhenDestroyedOrReplaced) {
  Context kept = Context::Background();
  {
    auto [ctx, cancel] = WithCancel(Context::Background());
    // The copy shares the state of ctx, so it shows the cancellation that follows when cancel is
    // destroyed at the end of the block.
    kept = ctx;
  }
  EXPECT_TRUE(kept.done());

  auto [first, cancel] = WithCancel(Context::Background());
  auto [second, cancel_second] = WithCancel(Context::Background());
  // Assigning over a cancel function first cancels the context it held, here first. Moving from
  // cancel_second does not cancel second; cancel now controls it.
  cancel = std::move(cancel_second);
  EXPECT_TRUE(first.done());
  EXPECT_FALSE(second.done());
  cancel();
  EXPECT_TRUE(second.done());
}

TEST(ContextTest, DeadlinePassesToDescendantsAndFirstReasonWins) {
  auto [ctx, cancel] = WithTimeout(Context::Background(), 30ms);
  auto [child, cancel_child] = WithCancel(ctx);
  auto [later, cancel_later] = WithTimeout(ctx, 1h);  // cannot outlive its parent's deadline
  EXPECT_EQ(later.deadline(), ctx.deadline());
  EXPECT_FALSE(child.done());

  // Ten milliseconds past the deadline. Nobody has called WaitFor, so the expiry must show without
  // a waiter.
  std::this_thread::sleep_for(40ms);
  EXPECT_TRUE(child.done());
  EXPECT_EQ(ctx.err()->message(), "context deadline exceeded");
  EXPECT_TRUE(is(*child.err(), DeadlineExceeded()));
  EXPECT_TRUE(is(*later.err(), DeadlineExceeded()));
  // A cancel after the deadline must not replace the reason already recorded.
  cancel();
  EXPECT_TRUE(is(*ctx.err(), DeadlineExceeded()));
}

TEST(ContextTest, WaitForEndsEarlyOnCancelAndDeadline) {
  const auto started = Clock::now();
  auto [ctx, cancel] = WithTimeout(Context::Background(), 50ms);
  EXPECT_FALSE(ctx.WaitFor(10s));
  // The limit lies far above the 50ms deadline and far below the 10s wait, so a slow machine
  // passes but a full wait does not.
  EXPECT_LT(Clock::now() - started, 5s);
  EXPECT_TRUE(is(*ctx.err(), DeadlineExceeded()));

  auto [parent, cancel_parent] = WithCancel(Context::Background());
  auto [child, cancel_child] = WithCancel(parent);
  std::thread canceller([&cancel_parent = cancel_parent] {
    std::this_thread::sleep_for(20ms);
    cancel_parent();
  });
  // The child is waiting while its parent is cancelled from another thread, so the wake-up has to
  // travel down the tree.
  EXPECT_FALSE(child.WaitFor(10s));
  canceller.join();
  EXPECT_TRUE(is(*child.err(), ContextCanceled()));

  auto [open, cancel_open] = WithCancel(Context::Background());
  // True means the whole time passed with the context still open.
  EXPECT_TRUE(open.WaitFor(5ms));
}

TEST(ContextTest, DoneFdBecomesReadableOnCancelAndOnDeadline) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  const int fd = ctx.done_fd();
  ASSERT_GE(fd, 0);
  // Repeated calls give the same descriptor, so a caller may hold on to it.
  EXPECT_EQ(ctx.done_fd(), fd);
  EXPECT_FALSE(Readable(fd, 0));
  std::thread canceller([&cancel = cancel] {
    std::this_thread::sleep_for(20ms);
    cancel();
  });
  EXPECT_TRUE(Readable(fd, 10'000));
  canceller.join();

  auto [timed, cancel_timed] = WithTimeout(Context::Background(), 30ms);
  const int timed_fd = timed.done_fd();
  EXPECT_FALSE(Readable(timed_fd, 0));
  EXPECT_TRUE(Readable(timed_fd, 10'000));
  EXPECT_TRUE(timed.done());
  // Cancelling after the deadline keeps the descriptor readable and the reason.
  cancel_timed();
  EXPECT_TRUE(Readable(timed_fd, 1'000));
  EXPECT_TRUE(is(*timed.err(), DeadlineExceeded()));
}

TEST(ContextTest, ConcurrentCancelAndQueries) {
  auto [root, cancel_root] = WithCancel(Context::Background());
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&stop, &root = root, i] {
      while (!stop) {
        // Each round adds a child to root and cancels it on leaving the scope. Thread 0 uses a
        // timeout of 0ms, so its children expire at once; the others get 1 to 3ms.
        auto [c, cancel] = WithTimeout(root, std::chrono::milliseconds(i));
        (void)c.done();
        (void)c.err();
        if (i % 2 == 0) (void)c.done_fd();
      }
    });
  }
  std::this_thread::sleep_for(50ms);
  // Cancels while the threads are still adding and removing children, which is the overlap under
  // test.
  cancel_root();
  stop = true;
  // The threads refer to root and stop, so they must be joined before those go out of scope.
  for (auto& t : threads) t.join();
  EXPECT_TRUE(root.done());
}

}  // namespace
}  // namespace nimbrel::shared
