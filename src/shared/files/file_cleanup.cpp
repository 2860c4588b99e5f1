/*
 * Remembers the state of files before an operation changes or creates them, and puts that state
 * back afterwards. BackupFile and RegisterTempFile append entries to one list, so BackupFile has
 * to run before the file is touched. The public restore methods differ only in the flags they hand
 * to restoreAll, which undoes the entries in the order they were added and then deletes the backup
 * copies.
 */
#include "shared/files/file_cleanup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "shared/files/atomic_write.h"
#include "shared/files/read_file.h"
#include "shared/files/unique_fd.h"
#include "shared/ui/reporter.h"

namespace nimbrel::shared::files {

namespace fs = std::filesystem;

namespace {

// Writes `content` to `path`, creating or truncating it; a new file gets `mode`.
Status WriteWhole(const std::string& path, std::string_view content, mode_t mode) {
  // The mode counts only when open creates the file, and the umask still applies to it; a file
  // that exists keeps its own bits and is rewritten in place.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
  if (!fd) return Fail(ErrnoError("open", path, errno));
  if (const int err = WriteAll(fd.get(), content); err != 0) return Fail(ErrnoError("write", path, err));
  // Closed by hand because some file systems report a failed write only at close.
  if (fd.Close() != 0) return Fail(ErrnoError("close", path, errno));
  return Ok();
}

// Copies `src` over `dst`, creating the destination's missing directories.
Status copyFile(const std::string& src, const std::string& dst, mode_t mode) {
  // The source is read whole before the destination is opened with O_TRUNC, so an unreadable
  // source leaves the destination as it was.
  auto content = ReadFile(src);
  if (!content) return Fail(content.error());
  fs::path parent = fs::path(dst).parent_path();
  // A bare name such as "values.yaml" has an empty parent, and then there is no directory to make.
  if (!parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return Fail(Error("mkdir " + parent.string() + ": " + ec.message()));
  }
  return WriteWhole(dst, *content, mode);
}

// A file that is already gone counts as removed, so the caller sees failure only when something is
// still in the way; ec is set only then.
bool RemoveIfPresent(const std::string& path, std::error_code& ec) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
  ec = std::error_code(errno, std::generic_category());
  return false;
}

}  // namespace

FileCleanup NewFileCleanup() { return FileCleanup(ui::TerminalReporter()); }

Status FileCleanup::RegisterTempFile(const std::string& path) {
  // The last false is FileExisted, which makes restoreFile delete the path instead of writing to
  // it.
  backups_.push_back(FileBackup{path, "", false, "", false});
  return Ok();
}

Status FileCleanup::BackupFile(const std::string& path, bool content_only) {
  struct stat st {};
  // stat follows links, so for a link the bits recorded are those of the file it points at.
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return RegisterTempFile(path);
    return Fail(ErrnoError("stat", path, errno));
  }
  FileBackup backup{path, "", content_only, "", true};
  // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits: 0100640
  // becomes 0640.
  backup.Permissions = st.st_mode & 07777;
  if (content_only) {
    auto content = ReadFile(path);
    if (!content) return Fail(content.error());
    backup.OriginalContent = std::move(*content);
  } else {
    // A private copy beside the file: same file system, never readable by others.
    std::string pattern = path + ".backup-XXXXXX";
    // mkstemp writes the chosen name over the X's, so it needs a writable buffer that ends in a
    // null byte.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (UniqueFd created(::mkstemp(name.data())); !created) {
      return Fail(ErrnoError("create backup of", path, errno));
    }
    backup.BackupPath = name.data();
    // The copy already exists with mkstemp's 0600, and writing to it by name keeps that; the
    // original's bits live in Permissions until the restore.
    if (auto copied = copyFile(path, backup.BackupPath, 0600); !copied) {
      ::unlink(backup.BackupPath.c_str());
      return Fail(copied.error());
    }
  }
  // Added only once the backup is complete, so a failed BackupFile leaves no entry that a restore
  // would act on.
  backups_.push_back(std::move(backup));
  return Ok();
}

Status FileCleanup::restoreFile(bool verbose, const FileBackup& backup) {
  if (backup.FileExisted) {
    if (backup.ContentOnly) {
      // Permissions matters here only if the operation deleted the file, because WriteWhole then
      // creates it anew.
      if (auto st = WriteWhole(backup.OriginalPath, backup.OriginalContent, backup.Permissions); !st) {
        return Fail(Wrap("failed to restore file from memory", st.error()));
      }
    } else if (auto st = copyFile(backup.BackupPath, backup.OriginalPath, backup.Permissions); !st) {
      return Fail(Wrap("failed to restore from backup file", st.error()));
    }
    if (verbose) reporter_->Message(ui::MessageKind::kSuccess, fmt::format("✓ Restored original: {}\n", backup.OriginalPath));
    return Ok();
  }
  std::error_code ec;
  if (!RemoveIfPresent(backup.OriginalPath, ec)) {
    return Fail(Wrap("failed to remove file that didn't exist originally",
                     Error("remove " + backup.OriginalPath + ": " + ec.message())));
  }
  if (verbose) reporter_->Message(ui::MessageKind::kSuccess, fmt::format("✓ Removed generated file: {}\n", backup.OriginalPath));
  return Ok();
}

// A failed entry does not stop the others and does not change the returned Ok: with three entries
// of which one fails, the summary says 2, and the failure shows up only as a warning in verbose
// mode.
Status FileCleanup::restoreAll(bool verbose, bool success, bool keep_generated, std::string_view failure_word) {
  if (backups_.empty()) {
    if (verbose) reporter_->Message(ui::MessageKind::kInfo, "No files to restore");
    return Ok();
  }
  int restored = 0;
  for (const FileBackup& backup : backups_) {
    // Only generated files are held back; files that existed before are restored whatever the flag
    // says.
    if (keep_generated && !backup.FileExisted) {
      if (verbose) {
        reporter_->Message(ui::MessageKind::kInfo, fmt::format("⏳ Keeping temporary file until successful completion: {}\n", backup.OriginalPath));
      }
      continue;
    }
    if (auto st = restoreFile(verbose, backup); st) {
      ++restored;
    } else if (verbose) {
      reporter_->Message(ui::MessageKind::kWarning, fmt::format("Failed to restore {}: {}\n", backup.OriginalPath, st.error().message()));
    }
  }
  if (restored > 0 && verbose) {
    if (success) {
      reporter_->Message(ui::MessageKind::kSuccess, fmt::format("✅ Cleaned up {} temporary file(s) after successful operation\n", restored));
    } else {
      reporter_->Message(ui::MessageKind::kSuccess, fmt::format("✅ Cleaned up {} file(s) after {}\n", restored, failure_word));
    }
  }
  // Entries skipped above lose nothing here, since a generated file has no backup copy.
  cleanupBackupFiles(verbose);
  return Ok();
}

Status FileCleanup::restoreFilesForced(bool verbose, bool success) {
  // Passing false for keep_generated overrides cleanup_on_success_, so a forced restore removes
  // generated files even when the operation did not succeed.
  return restoreAll(verbose, success, false, "interruption");
}

Status FileCleanup::RestoreFiles(bool verbose) { return restoreFilesForced(verbose, false); }

Status FileCleanup::RestoreFilesOnSuccess(bool verbose) { return RestoreFilesWithResult(verbose, true); }

// With the setting on and success false, generated files stay; the other three combinations remove
// them. The entries stay listed, so a later call with success true can still remove them.
Status FileCleanup::RestoreFilesWithResult(bool verbose, bool success) {
  // Generated files are what a retry needs again, so they stay until success.
  return restoreAll(verbose, success, cleanup_on_success_ && !success, "failed operation");
}

void FileCleanup::cleanupBackupFiles(bool verbose) {
  for (const FileBackup& backup : backups_) {
    // Content-only and generated entries have no copy on disk to delete.
    if (backup.ContentOnly || backup.BackupPath.empty()) continue;
    std::error_code ec;
    if (!RemoveIfPresent(backup.BackupPath, ec) && verbose) {
      reporter_->Message(ui::MessageKind::kWarning, fmt::format("Failed to remove backup file {}: {}\n", backup.BackupPath,
                              "remove " + backup.BackupPath + ": " + ec.message()));
    }
  }
}

}  // namespace nimbrel::shared::files
