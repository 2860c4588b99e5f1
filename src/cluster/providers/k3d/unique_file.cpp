#include "cluster/providers/k3d/unique_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include <fmt/format.h>

#include "shared/system/paths.h"
#include "shared/text/errno_text.h"

namespace nimbrel::cluster {
namespace {

constexpr int kCreateAttempts = 100;

shared::Error OsError(std::string_view op, const std::filesystem::path& path, int err) {
  return shared::Error(fmt::format("{} {}: {}", op, path.string(), shared::text::ErrnoText(err)));
}

}  // namespace

shared::Result<std::filesystem::path> WriteUniqueFile(const std::filesystem::path& dir, std::string_view prefix,
                                                      std::string_view suffix, std::string_view content) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  std::filesystem::path path;
  int fd = -1;
  for (int attempt = 0; attempt < kCreateAttempts && fd < 0; ++attempt) {
    path = dir / fmt::format("{}{}{}", prefix, random() % 10'000'000'000ULL, suffix);
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return shared::Fail(OsError("open", path, errno));
  }
  if (fd < 0) return shared::Fail(OsError("open", path, EEXIST));

  std::string_view rest = content;
  while (!rest.empty()) {
    const ssize_t written = ::write(fd, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      const int err = written < 0 ? errno : EIO;
      ::unlink(path.c_str());
      ::close(fd);
      return shared::Fail(OsError("write", path, err));
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(path.c_str());
    return shared::Fail(OsError("close", path, err));
  }
  return path;
}

}  // namespace nimbrel::cluster
