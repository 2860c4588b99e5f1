#include "shared/files/file_lock.h"

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace nimbrel::shared::files {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

class FileLockTest : public ::testing::Test {
 protected:
  testing::TempDir dir_;
  fs::path path_ = dir_.path() / ".lock";
};

// flock belongs to the open file, so a second lock in this process meets the
// first as another run would.
TEST_F(FileLockTest, SecondHolderWaitsThenGivesUp) {
  auto first = LockFile(Context::Background(), path_, milliseconds(0));
  ASSERT_TRUE(first) << first.error().message();
  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const auto started = Clock::now();
  auto second = LockFile(Context::Background(), path_, milliseconds(300));
  ASSERT_FALSE(second);
  EXPECT_GE(Clock::now() - started, milliseconds(300));
  EXPECT_NE(kind_of<ErrLockBusy>(second.error()), nullptr) << second.error().message();

  // Given up: the file goes, and the next run takes the lock at once.
  *first = FileLock();
  EXPECT_FALSE(fs::exists(path_));
  auto third = LockFile(Context::Background(), path_, milliseconds(0));
  ASSERT_TRUE(third) << third.error().message();
}

TEST_F(FileLockTest, WaiterTakesOverWhenTheHolderEnds) {
  auto first = LockFile(Context::Background(), path_, milliseconds(0));
  ASSERT_TRUE(first);
  std::thread release([&first] {
    std::this_thread::sleep_for(milliseconds(200));
    *first = FileLock();
  });
  auto second = LockFile(Context::Background(), path_, std::chrono::seconds(10));
  release.join();
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_TRUE(fs::exists(path_));  // a new file, held by the waiter
}

TEST_F(FileLockTest, CancellationEndsTheWait) {
  auto first = LockFile(Context::Background(), path_, milliseconds(0));
  ASSERT_TRUE(first);
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::thread stop([&cancel = cancel] {
    std::this_thread::sleep_for(milliseconds(100));
    cancel();
  });
  auto second = LockFile(ctx, path_, std::chrono::seconds(10));
  stop.join();
  ASSERT_FALSE(second);
  EXPECT_EQ(kind_of<ErrLockBusy>(second.error()), nullptr);
  EXPECT_EQ(second.error().message(), "context canceled");
}

TEST_F(FileLockTest, LinkInPlaceOfTheFileIsRefused) {
  const fs::path target = dir_.path() / "elsewhere";
  fs::create_symlink(target, path_);
  auto lock = LockFile(Context::Background(), path_, milliseconds(0));
  ASSERT_FALSE(lock);
  EXPECT_FALSE(fs::exists(target));
}

}  // namespace
}  // namespace nimbrel::shared::files
