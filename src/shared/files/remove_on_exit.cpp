/*
 * Deletes an owned path, with everything below it, when its owner ends. An empty path_ means
 * nothing is owned: Release leaves that state behind, so a moved-from object's destructor does
 * nothing.
 */
#include "shared/files/remove_on_exit.h"

#include <utility>

namespace nimbrel::shared::files {

RemoveOnExit::RemoveOnExit(std::filesystem::path path, FailureReport report)
    : path_(std::move(path)), report_(std::move(report)) {}

RemoveOnExit::~RemoveOnExit() { remove(); }

RemoveOnExit::RemoveOnExit(RemoveOnExit&& other) noexcept
    : path_(other.Release()), report_(std::move(other.report_)) {}

RemoveOnExit& RemoveOnExit::operator=(RemoveOnExit&& other) noexcept {
  if (this != &other) {
    // The path held so far is removed here, while report_ is still the callback that belongs to
    // it.
    remove();
    path_ = other.Release();
    report_ = std::move(other.report_);
  }
  return *this;
}

std::filesystem::path RemoveOnExit::Release() { return std::exchange(path_, std::filesystem::path()); }

void RemoveOnExit::remove() noexcept {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
  if (ec && report_) {
    try {
      report_(path_, ec);
    } catch (...) {  // a report that cannot be printed must not end the program from a destructor
    }
  }
  path_.clear();
}

}  // namespace nimbrel::shared::files
