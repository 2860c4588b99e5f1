/*
 * Creates a scratch file under a random name, fills it and returns the object that owns its
 * removal. Ownership begins as soon as the file exists, so a failed write or close removes it on
 * the way out.
 */
#include "shared/files/private_file.h"

#include <fcntl.h>

#include <cerrno>
#include <random>

#include <fmt/format.h>

#include "shared/files/atomic_write.h"
#include "shared/files/leftovers.h"
#include "shared/files/unique_fd.h"

namespace nimbrel::shared::files {
namespace {

constexpr int kCreateAttempts = 100;

}  // namespace

Result<RemoveOnExit> CreatePrivateFile(const std::filesystem::path& dir, std::string_view prefix,
                                       std::string_view suffix, std::string_view content) {
  // One generator per thread, seeded on first use, so concurrent calls share no state and need no
  // lock.
  static thread_local std::mt19937_64 random{std::random_device{}()};
  // Marked as this run's, so that a later run can tell whether it is left over.
  const std::string start = RunScratchPrefix(prefix);
  std::filesystem::path path;
  UniqueFd fd;
  for (int attempt = 0; attempt < kCreateAttempts && !fd; ++attempt) {
    path = dir / fmt::format("{}{}{}", start, random() % 10'000'000'000ULL, suffix);
    // O_EXCL fails with EEXIST on any existing name, even a dangling link; only that error leads
    // to another random name.
    fd.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd && errno != EEXIST) return Fail(ErrnoError("open", path.string(), errno));
  }
  if (!fd) return Fail(ErrnoError("open", path.string(), EEXIST));

  RemoveOnExit owner(path);
  // Keeps the usual message text but gives it a type, so callers can tell a failed fill from a
  // failed create.
  auto not_written = [&path](std::string_view op, int err) {
    return Error::Typed(ErrFileNotWritten{}, ErrnoError(std::string(op), path.string(), err).message());
  };
  if (const int err = WriteAll(fd.get(), content); err != 0) return Fail(not_written("write", err));
  if (fd.Close() != 0) return Fail(not_written("close", errno));
  return owner;
}

}  // namespace nimbrel::shared::files
