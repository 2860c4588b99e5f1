#pragma once
// The one owner of scratch paths on disk: a file, or a directory with all it
// holds, removed when its owner goes out of scope, whichever way the scope
// ends (a failure, an interruption that cancelled the run's context, a
// return), unless the owner released it first.

#include <filesystem>
#include <functional>
#include <system_error>

namespace nimbrel::shared::files {

class RemoveOnExit {
 public:
  // Told of a removal that failed; a path already gone is no failure.
  using FailureReport = std::function<void(const std::filesystem::path&, const std::error_code&)>;

  RemoveOnExit() = default;
  // Failures are ignored unless `report` is given: at scope exit there is
  // nothing else to do about them.
  explicit RemoveOnExit(std::filesystem::path path, FailureReport report = {});
  ~RemoveOnExit();
  RemoveOnExit(RemoveOnExit&& other) noexcept;
  RemoveOnExit& operator=(RemoveOnExit&& other) noexcept;
  RemoveOnExit(const RemoveOnExit&) = delete;
  RemoveOnExit& operator=(const RemoveOnExit&) = delete;

  // Empty once released or moved from.
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // Keeps the path on disk: the caller has taken it over.
  std::filesystem::path Release();

 private:
  void remove() noexcept;

  std::filesystem::path path_;
  FailureReport report_;
};

}  // namespace nimbrel::shared::files
