#pragma once
// The one write loop: all of a text to a descriptor, retrying short and
// interrupted writes. Header-only, so the lowest layers can use it.

#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace nimbrel::shared::files {

// Returns 0, or the errno of the write that failed.
inline int WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    content.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

}  // namespace nimbrel::shared::files
