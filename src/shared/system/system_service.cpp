/*
 * Works out the log directory path once, at construction, and creates it on disk only when
 * Initialize is called.
 */
#include "shared/system/system_service.h"

#include <sys/stat.h>

#include <cerrno>

#include <fmt/format.h>

#include "shared/system/paths.h"

namespace nimbrel::shared::system {

SystemService::SystemService() : log_dir_(TempDir() + "/nimbrel-deployment-logs") {}

Result<SystemService::Initialized> SystemService::Initialize() const {
  auto done = setupLogDirectory();
  if (!done) return Fail(Wrap("system initialization failed", done.error()));
  return done;
}

Result<SystemService::Initialized> SystemService::setupLogDirectory() const {
  const std::string temp_dir = TempDir();
  struct stat st {};
  // This has to come before MkdirAll, which would create the missing directory and so hide that it
  // was absent. A stat failure other than ENOENT counts as present.
  const bool temp_dir_missing = ::stat(temp_dir.c_str(), &st) != 0 && errno == ENOENT;
  if (auto status = MkdirAll(log_dir_, 0700); !status) {
    return Fail(Wrap(fmt::format("failed to setup log directory {}", log_dir_), status.error()));
  }
  return Initialized{temp_dir_missing ? temp_dir : std::string()};
}

}  // namespace nimbrel::shared::system
