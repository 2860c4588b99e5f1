#include "shared/system/system_service.h"

#include <fmt/format.h>

#include "shared/system/paths.h"

namespace nimbrel::shared::system {

SystemService::SystemService() : logDir_(TempDir() + "/nimbrel-deployment-logs") {}

Status SystemService::Initialize() const {
  if (auto status = setupLogDirectory(); !status) return Fail(Wrap("system initialization failed", status.error()));
  return Ok();
}

Status SystemService::setupLogDirectory() const {
  if (auto status = MkdirAll(logDir_, 0755); !status) {
    return Fail(Wrap(fmt::format("failed to setup log directory {}", logDir_), status.error()));
  }
  return Ok();
}

}  // namespace nimbrel::shared::system
