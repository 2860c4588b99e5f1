#include "shared/files/leftovers.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <array>
#include <chrono>
#include <ctime>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "shared/files/file_lock.h"
#include "support/param_names.h"
#include "support/temp_dir.h"

namespace nimbrel::shared::files {
namespace {

namespace fs = std::filesystem;

// A process of ours for the length of a test: a copy of this one (the same
// program, as another run of ours would be) or another program.
class Process {
 public:
  enum class Kind { kTwin, kOtherProgram, kEnded };
  explicit Process(Kind kind) {
    // Closed by the exec: its end-of-file says the other program runs.
    std::array<int, 2> exec_seen{-1, -1};
    if (::pipe2(exec_seen.data(), O_CLOEXEC) != 0) ADD_FAILURE() << "pipe2";
    pid_ = ::fork();
    if (pid_ == 0) {
      if (kind == Kind::kOtherProgram) ::execl("/bin/sleep", "sleep", "100", static_cast<char*>(nullptr));
      if (kind == Kind::kEnded) ::_exit(0);
      ::close(exec_seen[1]);
      for (;;) ::pause();
    }
    ::close(exec_seen[1]);
    char byte = 0;
    if (kind == Kind::kOtherProgram) (void)::read(exec_seen[0], &byte, 1);
    ::close(exec_seen[0]);
    if (kind == Kind::kEnded) reap();
  }
  ~Process() {
    if (!reaped_) {
      ::kill(pid_, SIGKILL);
      reap();
    }
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  [[nodiscard]] pid_t pid() const { return pid_; }

 private:
  void reap() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    reaped_ = true;
  }
  pid_t pid_ = -1;
  bool reaped_ = false;
};

class LeftoversTest : public ::testing::Test {
 protected:
  fs::path scratch(pid_t pid, const std::string& rest = "123.yaml") {
    fs::path path = dir_.path() / ("k3d-config-" + std::to_string(pid) + "-" + rest);
    std::ofstream(path) << "x";
    return path;
  }
  void sweep() { RemoveLeftovers({dir_.path(), {"k3d-config-", "nimbrel-chart-"}, {}, {}}); }

  testing::TempDir dir_;
};

struct ScratchCase {
  std::string name;
  Process::Kind owner;
  bool made_before_owner_started;  // the pid was handed out again since
  bool kept;
};

class LeftoverScratchTest : public LeftoversTest, public ::testing::WithParamInterface<ScratchCase> {};

TEST_P(LeftoverScratchTest, RemovesOnlyWhatNoLiveRunOfOursMayUse) {
  const ScratchCase& c = GetParam();
  Process owner(c.owner);
  const fs::path file = scratch(owner.pid());
  if (c.made_before_owner_started) {
    const std::time_t long_ago = std::time(nullptr) - 3600;
    const utimbuf times{long_ago, long_ago};
    ASSERT_EQ(::utime(file.c_str(), &times), 0);
  }
  sweep();
  EXPECT_EQ(fs::exists(file), c.kept);
}

INSTANTIATE_TEST_SUITE_P(
    Owners, LeftoverScratchTest,
    ::testing::Values(ScratchCase{"LiveRunOfOurs", Process::Kind::kTwin, false, true},
                      ScratchCase{"EndedRun", Process::Kind::kEnded, false, false},
                      ScratchCase{"PidNowAnotherProgram", Process::Kind::kOtherProgram, false, false},
                      ScratchCase{"PidNowALaterRunOfOurs", Process::Kind::kTwin, true, false}),
    nimbrel::testing::NameFrom(&ScratchCase::name));

TEST_F(LeftoversTest, KeepsOurOwnAndUnmarkedNamesAndRemovesEndedRunsDirectories) {
  const fs::path ours = scratch(::getpid());
  const fs::path unmarked = dir_.path() / "k3d-config-1234567.yaml";
  std::ofstream(unmarked) << "x";
  const fs::path other_prefix = dir_.path() / "notes-1-2.yaml";
  std::ofstream(other_prefix) << "x";
  Process ended(Process::Kind::kEnded);
  const fs::path clone = dir_.path() / ("nimbrel-chart-" + std::to_string(ended.pid()) + "-AbC123");
  fs::create_directories(clone / "charts");
  std::ofstream(clone / "charts" / "values.yaml") << "x";

  sweep();
  EXPECT_TRUE(fs::exists(ours));
  EXPECT_TRUE(fs::exists(unmarked));
  EXPECT_TRUE(fs::exists(other_prefix));
  EXPECT_FALSE(fs::exists(clone));
}

TEST_F(LeftoversTest, NamesThisRunsScratchWithItsPid) {
  EXPECT_EQ(RunScratchPrefix("k3d-config-"), "k3d-config-" + std::to_string(::getpid()) + "-");
}

// The values file of a live installation is guarded by its lock; once
// nobody holds the lock, the file and the lock file are leftovers.
TEST_F(LeftoversTest, LockedFilesStayWhileTheLockIsHeld) {
  const fs::path lock_path = dir_.path() / ".helm-values.lock";
  const fs::path values = dir_.path() / "helm-values-tmp.yaml";
  const LeftoverPlaces places{{}, {}, lock_path, {values}};
  std::optional<FileLock> held;
  {
    auto locked = LockFile(Context::Background(), lock_path, Duration::zero());
    ASSERT_TRUE(locked) << locked.error().message();
    held.emplace(std::move(*locked));
  }
  std::ofstream(values) << "secret: x";

  RemoveLeftovers(places);
  EXPECT_TRUE(fs::exists(values));
  EXPECT_TRUE(fs::exists(lock_path));

  // A killed holder gives up its flock but leaves both files.
  held.reset();
  std::ofstream(lock_path) << "";
  RemoveLeftovers(places);
  EXPECT_FALSE(fs::exists(values));
  EXPECT_FALSE(fs::exists(lock_path));
}

TEST_F(LeftoversTest, MakesNoLockFileWhereNothingIsLeft) {
  const fs::path lock_path = dir_.path() / ".helm-values.lock";
  RemoveLeftovers({{}, {}, lock_path, {dir_.path() / "helm-values-tmp.yaml"}});
  EXPECT_FALSE(fs::exists(lock_path));
}

}  // namespace
}  // namespace nimbrel::shared::files
