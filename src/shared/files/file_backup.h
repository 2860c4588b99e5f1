#pragma once
// One file an operation touches, with what is needed to undo its effect.

#include <string>

#include <sys/types.h>

namespace nimbrel::shared::files {

struct FileBackup {
  std::string OriginalPath;
  std::string BackupPath;  // a copy of the earlier file; empty when there is none
  bool ContentOnly = false;
  std::string OriginalContent;  // the earlier bytes, for ContentOnly entries
  // False: the operation created the file and restoring deletes it.
  bool FileExisted = false;
  // Permission bits of the earlier file, given back when the restore has to
  // create it again (the file may hold secrets).
  mode_t Permissions = 0644;
};

}  // namespace nimbrel::shared::files
