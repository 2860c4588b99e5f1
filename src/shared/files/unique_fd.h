#pragma once
// One owner for a file descriptor: closes it when the owner ends, so no
// early return can leak one. Header-only, so that the lowest layers (the
// context's timer, the process runner) can use it without the rest of files/.

#include <unistd.h>

#include <utility>

namespace nimbrel::shared::files {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  ~UniqueFd() { reset(); }

  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  [[nodiscard]] int get() const noexcept { return fd_; }
  [[nodiscard]] bool valid() const noexcept { return fd_ >= 0; }
  explicit operator bool() const noexcept { return valid(); }

  // Gives the descriptor up without closing it.
  [[nodiscard]] int release() noexcept { return std::exchange(fd_, -1); }

  // Closes the held descriptor (if any) and holds `fd` instead. The result
  // of close is not looked at: on Linux the descriptor is gone either way,
  // and a caller that must know whether written data reached the file uses
  // Close().
  void reset(int fd = -1) noexcept {
    const int old = std::exchange(fd_, fd);
    if (old >= 0) ::close(old);
  }

  // Closes now and returns close's result (0, or -1 with errno set); the
  // owner is empty afterwards either way.
  int Close() noexcept {
    const int old = release();
    return old >= 0 ? ::close(old) : 0;
  }

 private:
  int fd_ = -1;
};

}  // namespace nimbrel::shared::files
