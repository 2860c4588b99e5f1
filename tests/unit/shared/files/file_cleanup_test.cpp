#include "shared/files/file_cleanup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "shared/files/atomic_write.h"
#include "support/output_capture.h"

namespace nimbrel::shared::files {
namespace {

namespace fs = std::filesystem;

class FileCleanupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "nimbrel-files-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  static void Write(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Files in the directory other than the given ones (backup copies left behind).
  size_t FileCount() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator())); }

  fs::path dir_;
  nimbrel::testing::OutputCapture output_;
};

TEST_F(FileCleanupTest, RegisteredTempFileIsRemovedOnSuccess) {
  FileCleanup cleanup = NewFileCleanup();
  std::string tmp = Path("helm-values-tmp.yaml");
  ASSERT_TRUE(cleanup.RegisterTempFile(tmp));
  Write(tmp, "x: 1\n");
  ASSERT_TRUE(cleanup.RestoreFilesOnSuccess(true));
  EXPECT_FALSE(fs::exists(tmp));
  EXPECT_NE(output_.text().find("✓ Removed generated file: " + tmp), std::string::npos);
  EXPECT_NE(output_.text().find("✅ Cleaned up 1 temporary file(s) after successful operation"), std::string::npos);
  const FileBackup& entry = cleanup.backups().at(0);
  EXPECT_EQ(entry.OriginalPath, tmp);
  EXPECT_EQ(entry.BackupPath, "");
  EXPECT_FALSE(entry.ContentOnly);
  EXPECT_FALSE(entry.FileExisted);
}

TEST_F(FileCleanupTest, ASilentReporterKeepsItQuiet) {
  FileCleanup cleanup(shared::ui::SilentReporter());
  std::string tmp = Path("helm-values-tmp.yaml");
  ASSERT_TRUE(cleanup.RegisterTempFile(tmp));
  Write(tmp, "x: 1\n");
  ASSERT_TRUE(cleanup.RestoreFilesOnSuccess(true));
  EXPECT_FALSE(fs::exists(tmp));
  EXPECT_EQ(output_.text(), "");
}

TEST_F(FileCleanupTest, NeverWrittenTempFileCountsAsRestored) {
  FileCleanup cleanup = NewFileCleanup();
  ASSERT_TRUE(cleanup.RegisterTempFile(Path("never")));
  ASSERT_TRUE(cleanup.RestoreFiles(true));
  EXPECT_EQ(output_.text().find("Failed"), std::string::npos);
  EXPECT_NE(output_.text().find("✅ Cleaned up 1 file(s) after interruption"), std::string::npos);
}

TEST_F(FileCleanupTest, RestoreByResultKeepsGeneratedFilesUntilSuccess) {
  struct Case {
    bool cleanup_on_success;
    bool success;
    bool kept;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {true, false, true, "⏳ Keeping temporary file until successful completion: "},
           {false, false, false, "✅ Cleaned up 1 file(s) after failed operation"},
           {true, true, false, "✅ Cleaned up 1 temporary file(s) after successful operation"},
       }) {
    output_.clear();
    FileCleanup cleanup = NewFileCleanup();
    cleanup.SetCleanupOnSuccessOnly(c.cleanup_on_success);
    std::string tmp = Path("gen");
    Write(tmp, "g");
    ASSERT_TRUE(cleanup.RegisterTempFile(tmp));
    ASSERT_TRUE(cleanup.RestoreFilesWithResult(true, c.success));
    EXPECT_EQ(fs::exists(tmp), c.kept);
    EXPECT_NE(output_.text().find(c.message), std::string::npos) << output_.text();
    if (c.kept) {
      EXPECT_EQ(output_.text().find("Cleaned up"), std::string::npos);
    }
  }
}

TEST_F(FileCleanupTest, EmptyListOnlySaysSoInVerboseMode) {
  FileCleanup cleanup = NewFileCleanup();
  ASSERT_TRUE(cleanup.RestoreFiles(true));
  EXPECT_NE(output_.text().find("No files to restore"), std::string::npos);
  output_.clear();
  ASSERT_TRUE(cleanup.RestoreFilesWithResult(false, true));
  EXPECT_EQ(output_.text(), "");
}

TEST_F(FileCleanupTest, ContentOnlyBackupRestoresExactBytesEvenAfterDeletion) {
  std::string file = Path("values.yaml");
  const std::string original("a: 1\n\0binary\xff", 14);
  Write(file, original);
  ::chmod(file.c_str(), 0600);
  FileCleanup cleanup = NewFileCleanup();
  ASSERT_TRUE(cleanup.BackupFile(file, true));
  Write(file, "changed");
  ASSERT_TRUE(cleanup.RestoreFiles(false));
  EXPECT_EQ(Read(file), original);

  fs::remove(file);
  ASSERT_TRUE(cleanup.RestoreFiles(true));
  EXPECT_EQ(Read(file), original);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "a recreated file keeps its earlier permissions";
  EXPECT_NE(output_.text().find("✓ Restored original: " + file), std::string::npos);
}

TEST_F(FileCleanupTest, FileBackupRestoresFromACopyAndRemovesTheCopy) {
  std::string file = Path("config.yaml");
  Write(file, "before");
  FileCleanup cleanup = NewFileCleanup();
  ASSERT_TRUE(cleanup.BackupFile(file, false));
  const FileBackup& entry = cleanup.backups().at(0);
  ASSERT_FALSE(entry.BackupPath.empty());
  EXPECT_TRUE(entry.FileExisted);
  struct stat st {};
  ASSERT_EQ(::stat(entry.BackupPath.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the copy is private";

  Write(file, "after");
  ASSERT_TRUE(cleanup.RestoreFiles(true));
  EXPECT_EQ(Read(file), "before");
  EXPECT_FALSE(fs::exists(entry.BackupPath));
  EXPECT_EQ(FileCount(), 1u);
}

TEST_F(FileCleanupTest, BackupOfAMissingFileIsAGeneratedEntry) {
  FileCleanup cleanup = NewFileCleanup();
  ASSERT_TRUE(cleanup.BackupFile(Path("absent"), false));
  EXPECT_FALSE(cleanup.backups().at(0).FileExisted);
  Write(Path("absent"), "made by the operation");
  ASSERT_TRUE(cleanup.RestoreFiles(false));
  EXPECT_FALSE(fs::exists(Path("absent")));
}

TEST_F(FileCleanupTest, FailuresAreWarningsAndDoNotStopTheOthers) {
  FileCleanup cleanup = NewFileCleanup();
  fs::create_directory(Path("a-dir"));
  fs::create_directory(Path("a-dir/inside"));
  ASSERT_TRUE(cleanup.RegisterTempFile(Path("a-dir")));  // cannot be unlinked
  std::string tmp = Path("tmp");
  Write(tmp, "x");
  ASSERT_TRUE(cleanup.RegisterTempFile(tmp));
  ASSERT_TRUE(cleanup.RestoreFiles(true));
  EXPECT_NE(output_.text().find("Failed to restore " + Path("a-dir") +
                                ": failed to remove file that didn't exist originally: remove "),
            std::string::npos)
      << output_.text();
  EXPECT_FALSE(fs::exists(tmp));
  EXPECT_NE(output_.text().find("✅ Cleaned up 1 file(s) after interruption"), std::string::npos);

  output_.clear();
  FileCleanup quiet = NewFileCleanup();
  ASSERT_TRUE(quiet.RegisterTempFile(Path("a-dir")));
  ASSERT_TRUE(quiet.RestoreFiles(false));
  EXPECT_EQ(output_.text(), "");
}

TEST_F(FileCleanupTest, MissingBackupCopyIsReportedAsARestoreFailure) {
  FileCleanup cleanup = NewFileCleanup();
  std::string file = Path("f");
  Write(file, "v");
  ASSERT_TRUE(cleanup.BackupFile(file, false));
  fs::remove(cleanup.backups().at(0).BackupPath);
  ASSERT_TRUE(cleanup.RestoreFiles(true));
  EXPECT_NE(output_.text().find("failed to restore from backup file: open "), std::string::npos) << output_.text();
}

TEST_F(FileCleanupTest, AtomicWriteReplacesWholeAndPrivately) {
  std::string file = Path("secret.yaml");
  Write(file, "old");
  ::chmod(file.c_str(), 0644);
  ASSERT_TRUE(WriteFileAtomically(file, "token: x\n", 0600));
  EXPECT_EQ(Read(file), "token: x\n");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(FileCount(), 1u);

  auto failed = WriteFileAtomically(Path("no/such/dir/f"), "x", 0600);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "open " + Path("no/such/dir/f") + ": no such file or directory");
}

}  // namespace
}  // namespace nimbrel::shared::files
