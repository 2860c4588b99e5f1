#include "shared/files/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>

#include "shared/files/atomic_write.h"

namespace nimbrel::shared::files {
namespace {

constexpr auto kRetryInterval = std::chrono::milliseconds(100);

// Whether `fd` is still the file `path` names: the run that held the lock
// before may have removed it between our open and our flock.
bool StillNamed(int fd, const std::filesystem::path& path) {
  struct stat held {};
  struct stat named {};
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

}  // namespace

FileLock::~FileLock() { unlock(); }

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    unlock();
    path_ = std::move(other.path_);
    fd_ = std::move(other.fd_);
  }
  return *this;
}

// Removed while still locked: a run waiting on this file then finds it gone
// and starts over on a new one.
void FileLock::unlock() noexcept {
  if (!fd_) return;
  if (StillNamed(fd_.get(), path_)) ::unlink(path_.c_str());
  fd_.reset();
}

Result<FileLock> LockFile(const Context& ctx, const std::filesystem::path& path, Duration wait) {
  const auto give_up = Clock::now() + wait;
  for (;;) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) return Fail(ErrnoError("open", path.string(), errno));
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
      if (StillNamed(fd.get(), path)) return FileLock(path, std::move(fd));
      continue;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) return Fail(ErrnoError("flock", path.string(), errno));
    fd.reset();
    if (Clock::now() >= give_up) return Fail(Error::Typed(ErrLockBusy{}, "lock " + path.string() + ": held by another process"));
    if (!ctx.WaitFor(kRetryInterval)) return Fail(*ctx.err());
  }
}

}  // namespace nimbrel::shared::files
