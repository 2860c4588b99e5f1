#include "shared/files/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "shared/files/unique_fd.h"
#include "shared/text/errno_text.h"

namespace nimbrel::shared::files {
namespace {

std::string SizeText(std::size_t bytes) {
  if (bytes % (std::size_t{1} << 20) == 0) return fmt::format("{} MiB", bytes >> 20);
  return fmt::format("{} bytes", bytes);
}

}  // namespace

Result<std::string> ReadFile(const std::string& path, std::size_t max_bytes) {
  // Opening a FIFO without O_NONBLOCK waits for a writer, out of reach of
  // Ctrl+C; the type is checked on the open descriptor, so nothing can swap
  // the file in between.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return Fail(Error("open " + path + ": " + text::ErrnoText(errno)));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return Fail(Error("read " + path + ": " + text::ErrnoText(errno)));
  // A directory fails the way reading it would.
  if (S_ISDIR(info.st_mode)) return Fail(Error("read " + path + ": " + text::ErrnoText(EISDIR)));
  if (!S_ISREG(info.st_mode)) return Fail(Error("read " + path + ": not a regular file"));
  const auto too_large = [&] { return Fail(Error(fmt::format("read {}: larger than {}", path, SizeText(max_bytes)))); };
  if (static_cast<std::size_t>(info.st_size) > max_bytes) return too_large();

  std::string content;
  content.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(Error("read " + path + ": " + text::ErrnoText(errno)));
    }
    // The file may grow while it is read.
    if (content.size() + static_cast<std::size_t>(n) > max_bytes) return too_large();
    content.append(buffer, static_cast<std::size_t>(n));
  }
  return content;
}

}  // namespace nimbrel::shared::files
