#pragma once
// Screens several command groups share.

#include <functional>
#include <string>
#include <vector>

#include "shared/error/error.h"

namespace nimbrel::shared::ui {

struct TroubleshootingTip {
  std::string Description;
  std::string Command;
};

void ShowNoResourcesMessage(const std::string& resource_type, const std::string& operation,
                            const std::string& create_command, const std::string& list_command);
void ShowOperationError(const std::string& operation, const std::string& resource_name, const shared::Error& err,
                        const std::vector<TroubleshootingTip>& tips);

// The style for a status word: running/ready green; pending/stopped/not ready
// yellow; error/failed/unhealthy red; anything else gray.
using StyleFunc = std::function<std::string(std::string_view)>;
StyleFunc GetStatusColor(const std::string& status);

}  // namespace nimbrel::shared::ui
