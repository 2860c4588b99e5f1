#include "shared/files/read_file.h"
#include "shared/files/unique_fd.h"
#include "shared/text/errno_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace nimbrel::shared::files {

Result<std::string> ReadFile(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return Fail(Error("open " + path + ": " + text::ErrnoText(errno)));
  std::string content;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(Error("read " + path + ": " + text::ErrnoText(errno)));
    }
    content.append(buffer, static_cast<size_t>(n));
  }
  return content;
}

}  // namespace nimbrel::shared::files
