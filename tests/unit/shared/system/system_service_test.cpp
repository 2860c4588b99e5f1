#include "shared/system/system_service.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "shared/system/paths.h"

namespace nimbrel::shared::system {
namespace {

namespace fs = std::filesystem;

struct TmpDirFixture : ::testing::Test {
  fs::path dir;
  std::string saved;
  void SetUp() override {
    char tmpl[] = "/tmp/nimbrel-system-XXXXXX";
    dir = mkdtemp(tmpl);
    if (const char* t = std::getenv("TMPDIR")) saved = t;
    setenv("TMPDIR", dir.c_str(), 1);
  }
  void TearDown() override {
    chmod(dir.c_str(), 0755);
    fs::remove_all(dir);
    if (saved.empty()) {
      unsetenv("TMPDIR");
    } else {
      setenv("TMPDIR", saved.c_str(), 1);
    }
  }
};

TEST_F(TmpDirFixture, CreatesLogDirectoryAndAcceptsAnExistingOne) {
  SystemService service;
  EXPECT_EQ(service.GetLogDirectory(), (dir / "nimbrel-deployment-logs").string());
  const auto first = service.Initialize();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->created_temp_dir, "");
  struct stat st {};
  ASSERT_EQ(stat(service.GetLogDirectory().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_TRUE(service.Initialize());
}

// A TMPDIR that names no directory is made, privately, and said to be made.
TEST_F(TmpDirFixture, MissingTemporaryDirectoryIsCreatedPrivately) {
  const fs::path missing = dir / "gone" / "tmp";
  setenv("TMPDIR", missing.c_str(), 1);
  const auto done = SystemService().Initialize();
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_EQ(done->created_temp_dir, missing.string());
  for (const fs::path& made : {dir / "gone", missing, missing / "nimbrel-deployment-logs"}) {
    struct stat st {};
    ASSERT_EQ(stat(made.c_str(), &st), 0) << made;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
  }
}

TEST_F(TmpDirFixture, UncreatableDirectoryGivesTheWrappedError) {
  // A temporary "directory" that is a file fails the same way for root and
  // for ordinary users, unlike a permission test.
  const fs::path file = dir / "not-a-dir";
  fclose(fopen(file.c_str(), "w"));
  setenv("TMPDIR", file.c_str(), 1);
  const auto status = SystemService().Initialize();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "system initialization failed: failed to setup log directory " +
                                          file.string() + "/nimbrel-deployment-logs: mkdir " + file.string() +
                                          ": not a directory");
}

TEST_F(TmpDirFixture, MkdirAllCreatesParentsAndRejectsFiles) {
  EXPECT_TRUE(MkdirAll((dir / "a/b/c/").string(), 0755));
  EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
  const fs::path file = dir / "file";
  fclose(fopen(file.c_str(), "w"));
  const Status status = MkdirAll((file / "sub").string(), 0755);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "mkdir " + file.string() + ": not a directory");
}

TEST(TempDir, FollowsTmpdirAndFallsBack) {
  const char* saved = std::getenv("TMPDIR");
  std::string keep = saved ? saved : "";
  setenv("TMPDIR", "", 1);
  EXPECT_EQ(TempDir(), "/tmp");
  setenv("TMPDIR", "/var/x", 1);
  EXPECT_EQ(TempDir(), "/var/x");
  if (saved) {
    setenv("TMPDIR", keep.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

}  // namespace
}  // namespace nimbrel::shared::system
