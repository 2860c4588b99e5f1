#include "shared/exec/program_lookup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace nimbrel::shared::exec {
namespace {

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

}  // namespace
}  // namespace nimbrel::shared::exec
