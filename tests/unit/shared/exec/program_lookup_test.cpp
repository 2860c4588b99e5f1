#include "shared/exec/program_lookup.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace nimbrel::shared::exec {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Points PATH somewhere else for one test.
class ScopedPath {
 public:
  explicit ScopedPath(const std::string& value) {
    if (const char* old = std::getenv("PATH")) old_ = old;
    ::setenv("PATH", value.c_str(), 1);
  }
  ~ScopedPath() {
    if (old_) {
      ::setenv("PATH", old_->c_str(), 1);
    } else {
      ::unsetenv("PATH");
    }
  }
  ScopedPath(const ScopedPath&) = delete;
  ScopedPath& operator=(const ScopedPath&) = delete;

 private:
  std::optional<std::string> old_;
};

class LookPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "nimbrel-path-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    for (const auto& sub : {"a", "b"}) fs::create_directories(dir_ / sub);
    MakeFile("a/tool", 0644);  // not executable: skipped
    MakeFile("b/tool", 0755);
    fs::create_directories(dir_ / "a/dirtool");  // directories never match
    MakeFile("b/dirtool", 0755);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void MakeFile(const std::string& rel, mode_t mode) {
    std::ofstream(dir_ / rel) << "#!/bin/sh\n";
    ::chmod((dir_ / rel).c_str(), mode);
  }
  fs::path dir_;
};

TEST_F(LookPathTest, SearchesPathInOrderForExecutableFiles) {
  ScopedPath path((dir_ / "a").string() + ":" + (dir_ / "b").string());
  EXPECT_EQ(LookPath("tool"), (dir_ / "b/tool").string());
  EXPECT_EQ(LookPath("dirtool"), (dir_ / "b/dirtool").string());
  EXPECT_EQ(LookPath("missing"), std::nullopt);
  EXPECT_EQ(LookPath(""), std::nullopt);
}

TEST_F(LookPathTest, NameWithSlashIsCheckedAsItStands) {
  ScopedPath path("/nonexistent");
  EXPECT_EQ(LookPath((dir_ / "b/tool").string()), (dir_ / "b/tool").string());
  EXPECT_EQ(LookPath((dir_ / "a/tool").string()), std::nullopt);
  EXPECT_EQ(LookPath((dir_ / "a/dirtool").string()), std::nullopt);
}

TEST(RunAttachedTest, ReturnsTheExitStatus) {
  EXPECT_EQ(RunAttached(Context::Background(), "sh", {"-c", "exit 4"}), 4);
  EXPECT_EQ(RunAttached(Context::Background(), "nimbrel-no-such-program", {}), -1);
  auto [cancelled, cancel] = WithCancel(Context::Background());
  cancel();
  EXPECT_EQ(RunAttached(cancelled, "true", {}), -1);
}

TEST(RunAttachedTest, RunsInTheGivenDirectory) {
  const std::string dir = std::filesystem::temp_directory_path().string();
  EXPECT_EQ(RunAttached(Context::Background(), "sh", {"-c", "test \"$(pwd -P)\" = \"$(cd \"$0\" && pwd -P)\"", dir}, dir),
            0);
}

TEST(RunAttachedTest, EndedWithTheContext) {
  auto [ctx, cancel] = WithTimeout(Context::Background(), 200ms);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(RunAttached(ctx, "sleep", {"30"}), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

// In a pseudo-terminal: the program runs as the terminal's foreground group,
// and the terminal comes back to us afterwards.
TEST(RunAttachedTest, HandsTheTerminalOverAndTakesItBack) {
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // "+" in ps's STAT column marks the foreground process group.
    const int status =
        RunAttached(Context::Background(), "sh", {"-c", "ps -o stat= -p $$ | grep -q + && exit 7; exit 1"});
    const bool back = ::tcgetpgrp(STDIN_FILENO) == ::getpgrp();
    ::_exit(status == 7 && back ? 0 : 10 + status);
  }
  // Drain the terminal so the child never blocks on output.
  char buf[256];
  while (::read(master, buf, sizeof buf) > 0) {
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace nimbrel::shared::exec
