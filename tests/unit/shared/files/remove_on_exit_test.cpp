/*
 * Checks who deletes a scratch path and when: a RemoveOnExit deletes its file or whole tree as its
 * scope ends, unless the path was released or moved to another owner. CreatePrivateFile hands back
 * a new file together with such an owner. The tests use inner blocks to run the destructors at a
 * known point and then look at the file system, inside a temporary directory of their own.
 */
#include "shared/files/remove_on_exit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "shared/files/private_file.h"
#include "support/temp_dir.h"

namespace nimbrel::shared::files {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

void Touch(const fs::path& path) { std::ofstream(path) << "x"; }

TEST(RemoveOnExit, RemovesFilesAndTreesAtScopeExitUnlessReleased) {
  TempDir tmp;
  const fs::path file = tmp / "scratch.yaml";
  const fs::path tree = tmp / "clone";
  Touch(file);
  fs::create_directories(tree / "manifests");
  Touch(tree / "manifests" / "Chart.yaml");
  {
    // The owners end in reverse order, the tree first; neither path lies inside the other, so the
    // order does not matter.
    const RemoveOnExit remove_file(file);
    const RemoveOnExit remove_tree(tree);
  }
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(tree));

  Touch(file);
  {
    RemoveOnExit owner(file);
    // Release hands the path back and leaves the owner empty, so the end of the block deletes
    // nothing.
    EXPECT_EQ(owner.Release(), file);
    EXPECT_TRUE(owner.path().empty());
  }
  EXPECT_TRUE(fs::exists(file));
}

TEST(RemoveOnExit, AMoveHandsOverTheOneRemoval) {
  TempDir tmp;
  const fs::path first = tmp / "first";
  const fs::path second = tmp / "second";
  Touch(first);
  Touch(second);
  // Starts without a path, so the first assignment has nothing to remove.
  RemoveOnExit outer;
  {
    RemoveOnExit inner(first);
    outer = std::move(inner);
  }
  EXPECT_TRUE(fs::exists(first)) << "the moved-from owner removes nothing";
  outer = RemoveOnExit(second);  // the earlier path goes first
  EXPECT_FALSE(fs::exists(first));
  EXPECT_TRUE(fs::exists(second));
}

TEST(RemoveOnExit, OnlyRealFailuresAreReported) {
  TempDir tmp;
  std::vector<fs::path> failed;
  // The destructors make these calls, so `failed` has to outlive both owners.
  auto report = [&failed](const fs::path& path, const std::error_code&) { failed.push_back(path); };
  { const RemoveOnExit gone(tmp / "never-written", report); }
  // A path that was never there counts as removed already, so the callback stays silent.
  EXPECT_TRUE(failed.empty());

  // A path through a regular file cannot be removed, whoever runs the test.
  Touch(tmp / "plain");
  { const RemoveOnExit through(tmp / "plain" / "clone", report); }
  EXPECT_EQ(failed, std::vector<fs::path>{tmp / "plain" / "clone"});
}

TEST(CreatePrivateFile, WritesAFreshPrivateFileItsOwnerRemoves) {
  TempDir tmp;
  // Declared outside the block so that the path can still be checked once its owner is gone.
  fs::path path;
  {
    auto file = CreatePrivateFile(tmp.path(), "values-", ".yaml", "a: 1\n");
    ASSERT_TRUE(file) << file.error().message();
    path = file->path();
    EXPECT_EQ(path.parent_path(), tmp.path());
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(path.filename().string().rfind("values-", 0), 0u);
    EXPECT_EQ(path.extension(), ".yaml");
    // The mask drops the set-id and sticky bits and leaves the nine access bits, which must be
    // 0600.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    std::ostringstream content;
    content << std::ifstream(path).rdbuf();
    EXPECT_EQ(content.str(), "a: 1\n");
    auto other = CreatePrivateFile(tmp.path(), "values-", ".yaml", "");
    ASSERT_TRUE(other);
    // The same prefix and suffix must still give two different names.
    EXPECT_NE(other->path(), path);
  }
  EXPECT_FALSE(fs::exists(path));
  // This covers `other` too, whose path was not kept.
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

TEST(CreatePrivateFile, AMissingDirectoryIsACreationFailure) {
  TempDir tmp;
  auto file = CreatePrivateFile(tmp / "missing", "values-", ".yaml", "a: 1\n");
  ASSERT_FALSE(file);
  // Only the two ends of the message are compared, because the test cannot know the generated part
  // of the name.
  EXPECT_EQ(file.error().message().rfind("open " + (tmp / "missing" / "values-").string(), 0), 0u)
      << file.error().message();
  EXPECT_TRUE(file.error().message().ends_with(".yaml: no such file or directory")) << file.error().message();
  // The failure came from opening the file, before any content could be written, so it carries no
  // ErrFileNotWritten.
  EXPECT_EQ(kind_of<ErrFileNotWritten>(file.error()), nullptr);
}

}  // namespace
}  // namespace nimbrel::shared::files
