#pragma once
// Leaves the disk as an operation found it: generated files are removed,
// changed files get their earlier content back. Restores never fail as a
// whole; per-file failures are reported as warnings in verbose mode.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shared/error/error.h"
#include "shared/files/file_backup.h"
#include "shared/ui/reporter.h"

namespace nimbrel::shared::files {

class FileCleanup {
 public:
  // What it has to say (verbose progress, failures) goes to `reporter`.
  explicit FileCleanup(std::shared_ptr<ui::Reporter> reporter) : reporter_(std::move(reporter)) {}

  // A generated file: restoring deletes it. Always succeeds.
  Status RegisterTempFile(const std::string& path);
  // Records how `path` is now, to be put back on restore: its bytes in
  // memory (`content_only`) or in a copy beside it. A missing file gives a
  // generated-file entry.
  Status BackupFile(const std::string& path, bool content_only);

  // The forced restore, as after an interruption.
  Status RestoreFiles(bool verbose);
  Status RestoreFilesOnSuccess(bool verbose);
  // With cleanup-on-success on and no success yet, generated files stay.
  Status RestoreFilesWithResult(bool verbose, bool success);

  // Generated files are removed only once the operation has succeeded.
  void SetCleanupOnSuccessOnly(bool enabled) { cleanup_on_success_ = enabled; }

  [[nodiscard]] const std::vector<FileBackup>& backups() const { return backups_; }

 private:
  Status restoreFilesForced(bool verbose, bool success);
  Status restoreFile(bool verbose, const FileBackup& backup);
  void cleanupBackupFiles(bool verbose);
  Status restoreAll(bool verbose, bool success, bool keep_generated, std::string_view failure_word);

  std::shared_ptr<ui::Reporter> reporter_;
  std::vector<FileBackup> backups_;
  bool cleanup_on_success_ = false;
};

// Reports to the terminal.
FileCleanup NewFileCleanup();

}  // namespace nimbrel::shared::files
