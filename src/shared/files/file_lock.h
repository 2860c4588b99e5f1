#pragma once
// An exclusive lock between runs of this program on one machine: flock(2) on
// a lock file, held from the moment it is taken until its owner goes. The
// lock file is removed when the lock is given up, so that it does not stay
// in the user's directory; a run that finds the file replaced after it got
// its lock (another run removed it meanwhile) takes the new one instead, so
// two runs never hold locks on different files under one name.

#include <filesystem>

#include "shared/context/context.h"
#include "shared/error/error.h"
#include "shared/files/unique_fd.h"

namespace nimbrel::shared::files {

// Someone else holds the lock and did not give it up in time.
struct ErrLockBusy final : ErrorKind {
  [[nodiscard]] std::string_view TypeName() const override { return "*files.ErrLockBusy"; }
};

class FileLock {
 public:
  FileLock() = default;
  FileLock(std::filesystem::path path, UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}
  ~FileLock();
  FileLock(FileLock&& other) noexcept = default;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  void unlock() noexcept;
  std::filesystem::path path_;
  UniqueFd fd_;
};

// Takes the lock on `path` (created with mode 0600; a link there is refused).
// While another holds it, tries again until `wait` has passed (ErrLockBusy)
// or `ctx` ends (its error).
Result<FileLock> LockFile(const Context& ctx, const std::filesystem::path& path, Duration wait);

}  // namespace nimbrel::shared::files
