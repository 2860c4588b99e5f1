#include "shared/files/atomic_write.h"
#include "shared/files/unique_fd.h"
#include "shared/text/errno_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace nimbrel::shared::files {

Error ErrnoError(const std::string& op, const std::string& path, int err) {
  return Error(op + " " + path + ": " + text::ErrnoText(err));
}

Result<std::string> FollowLinks(const std::string& path) {
  // As many links as the kernel follows in one path before ELOOP.
  constexpr int kMaxLinks = 40;
  std::filesystem::path current(path);
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, ec))) return current.string();
    const std::filesystem::path target = std::filesystem::read_symlink(current, ec);
    if (ec) return Fail(ErrnoError("readlink", current.string(), ec.value()));
    // A relative target is read from the link's own directory.
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
  return Fail(ErrnoError("open", path, ELOOP));
}

Status WriteFileAtomically(const std::string& path, std::string_view content, mode_t mode, Flush flush) {
  std::filesystem::path target(path);
  std::filesystem::path dir = target.parent_path();
  // A hidden name beside the target (built with append: GCC 12 at -O3 warns
  // wrongly about operator+ chains).
  std::string name = ".";
  name.append(target.filename().string()).append(".XXXXXX");
  std::string pattern = (dir / name).string();
  std::vector<char> temp_name(pattern.begin(), pattern.end());
  temp_name.push_back('\0');

  // mkstemp creates the file with mode 0600, so nothing is ever exposed.
  UniqueFd fd(::mkstemp(temp_name.data()));
  if (!fd) return Fail(ErrnoError("open", path, errno));
  std::string temp_path(temp_name.data());
  auto give_up = [&](const std::string& op, int err) {
    fd.reset();
    ::unlink(temp_path.c_str());
    return Fail(ErrnoError(op, path, err));
  };

  if (::fchmod(fd.get(), mode) != 0) return give_up("chmod", errno);
  if (const int err = WriteAll(fd.get(), content); err != 0) return give_up("write", err);
  if (flush == Flush::kDurable && ::fsync(fd.get()) != 0) return give_up("sync", errno);
  if (fd.Close() != 0) return give_up("close", errno);
  if (::rename(temp_path.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(temp_path.c_str());
    return Fail(ErrnoError("rename", path, err));
  }
  return Ok();
}

Status RenameWithoutReplacing(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return Ok();
  // A file system without the flag still has hard links.
  if (errno != EINVAL && errno != ENOSYS) return Fail(ErrnoError("rename", to, errno));
#endif
  if (::link(from.c_str(), to.c_str()) != 0) return Fail(ErrnoError("rename", to, errno));
  ::unlink(from.c_str());
  return Ok();
}

}  // namespace nimbrel::shared::files
