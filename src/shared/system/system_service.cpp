#include "shared/system/system_service.h"

#include <fmt/format.h>

#include "shared/system/paths.h"

namespace nimbrel::shared::system {

SystemService::SystemService() : log_dir_(TempDir() + "/nimbrel-deployment-logs") {}

Status SystemService::Initialize() const {
  if (auto status = setupLogDirectory(); !status) return Fail(Wrap("system initialization failed", status.error()));
  return Ok();
}

Status SystemService::setupLogDirectory() const {
  if (auto status = MkdirAll(log_dir_, 0700); !status) {
    return Fail(Wrap(fmt::format("failed to setup log directory {}", log_dir_), status.error()));
  }
  return Ok();
}

}  // namespace nimbrel::shared::system
