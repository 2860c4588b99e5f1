/*
 * Checks when a UniqueFd closes its descriptor by following real descriptors on /dev/null through
 * destruction, moves, release, reset and an explicit close. The tests keep the raw number aside
 * and ask the kernel about it afterwards. Nothing may open another descriptor between a close and
 * its check, since the kernel could hand out the same number again.
 */
#include "shared/files/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <type_traits>

namespace nimbrel::shared::files {
namespace {

// F_GETFD changes nothing and fails with EBADF when the number is not open; another error still
// counts as open.
bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

int OpenDevNull() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

// A copy would leave two owners closing the same number.
static_assert(!std::is_copy_constructible_v<UniqueFd> && !std::is_copy_assignable_v<UniqueFd>);
static_assert(std::is_nothrow_move_constructible_v<UniqueFd> && std::is_nothrow_move_assignable_v<UniqueFd>);

TEST(UniqueFd, ClosesWhenItsOwnerEnds) {
  int raw = -1;
  {
    UniqueFd fd(OpenDevNull());
    raw = fd.get();
    ASSERT_TRUE(fd);
    EXPECT_TRUE(IsOpen(raw));
  }
  EXPECT_FALSE(IsOpen(raw));
}

TEST(UniqueFd, MovingHandsOverOwnership) {
  UniqueFd first(OpenDevNull());
  const int raw = first.get();
  UniqueFd second(std::move(first));
  EXPECT_EQ(first.get(), -1);  // NOLINT(bugprone-use-after-move): the moved-from state is defined
  EXPECT_EQ(second.get(), raw);

  UniqueFd third(OpenDevNull());
  const int replaced = third.get();
  third = std::move(second);
  EXPECT_EQ(third.get(), raw);
  EXPECT_FALSE(IsOpen(replaced));  // the descriptor it held before is closed
  EXPECT_TRUE(IsOpen(raw));
}

TEST(UniqueFd, ReleaseGivesUpWithoutClosing) {
  UniqueFd fd(OpenDevNull());
  // From here on the test owns `raw` and has to close it itself.
  const int raw = fd.release();
  EXPECT_FALSE(fd);
  EXPECT_TRUE(IsOpen(raw));
  ::close(raw);
}

TEST(UniqueFd, ResetClosesTheOldAndHoldsTheNew) {
  UniqueFd fd(OpenDevNull());
  const int old = fd.get();
  // Opened while `old` is still open, so the two numbers must differ; otherwise the check on `old`
  // would see the new descriptor.
  const int fresh = OpenDevNull();
  fd.reset(fresh);
  EXPECT_FALSE(IsOpen(old));
  EXPECT_EQ(fd.get(), fresh);
  fd.reset();
  EXPECT_FALSE(fd);
  EXPECT_FALSE(IsOpen(fresh));
}

TEST(UniqueFd, CloseReportsTheResultAndEmptiesTheOwner) {
  UniqueFd fd(OpenDevNull());
  const int raw = fd.get();
  EXPECT_EQ(fd.Close(), 0);
  EXPECT_FALSE(fd);
  EXPECT_FALSE(IsOpen(raw));
  EXPECT_EQ(fd.Close(), 0);  // nothing held: nothing to close
}

}  // namespace
}  // namespace nimbrel::shared::files
