/*
 * Creates a file under a random name, fills it and returns its path, without ever opening a file
 * that already exists. O_EXCL makes the name check and the creation one step, so a taken name just
 * costs another attempt. Once the file exists, each failure path deletes it before returning the
 * error.
 */
#include "cluster/providers/k3d/unique_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include <fmt/format.h>

#include "shared/files/atomic_write.h"
#include "shared/files/unique_fd.h"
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
  shared::files::UniqueFd fd;
  for (int attempt = 0; attempt < kCreateAttempts && !fd; ++attempt) {
    // The number has up to 10 digits without zero padding: 42 gives "<prefix>42<suffix>".
    path = dir / fmt::format("{}{}{}", prefix, random() % 10'000'000'000ULL, suffix);
    fd.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd && errno != EEXIST) return shared::Fail(OsError("open", path, errno));
  }
  if (!fd) return shared::Fail(OsError("open", path, EEXIST));

  if (const int err = shared::files::WriteAll(fd.get(), content); err != 0) {
    fd.reset();
    ::unlink(path.c_str());
    return shared::Fail(OsError("write", path, err));
  }
  // Closed by hand because a delayed write error may only show up here; the destructor could not
  // report it.
  if (fd.Close() != 0) {
    // Saved first, since unlink may overwrite errno.
    const int err = errno;
    ::unlink(path.c_str());
    return shared::Fail(OsError("close", path, err));
  }
  return path;
}

}  // namespace nimbrel::cluster
