#pragma once
// A uniquely named file in a directory, created only if it did not exist
// (mode 0600), and removed again when its owner goes out of scope.

#include <filesystem>
#include <string_view>

#include "shared/error/error.h"

namespace nimbrel::cluster {

// Creates "<dir>/<prefix><random digits><suffix>" with `content`. A failed
// write removes the file again.
shared::Result<std::filesystem::path> WriteUniqueFile(const std::filesystem::path& dir, std::string_view prefix,
                                                      std::string_view suffix, std::string_view content);

// Removes the file when destroyed; errors are ignored (nothing to do about them).
class RemoveOnExit {
 public:
  explicit RemoveOnExit(std::filesystem::path path) : path_(std::move(path)) {}
  ~RemoveOnExit() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  RemoveOnExit(const RemoveOnExit&) = delete;
  RemoveOnExit& operator=(const RemoveOnExit&) = delete;

 private:
  std::filesystem::path path_;
};

}  // namespace nimbrel::cluster
