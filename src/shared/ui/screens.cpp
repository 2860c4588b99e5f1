/*
 * Prints the screens for an empty resource list and for a failed operation, and picks the colour
 * for a status word. The screens write piece by piece, headline first and details after, so the
 * order of the calls is the order on screen.
 */
#include "shared/ui/screens.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "shared/ui/box.h"
#include "shared/ui/style.h"
#include "shared/ui/table.h"
#include "shared/ui/terminal.h"
#include "shared/text/sanitize.h"
#include "shared/text/strings.h"

namespace nimbrel::shared::ui {

void ShowNoResourcesMessage(const std::string& resource_type, const std::string& operation,
                            const std::string& create_command, const std::string& list_command) {
  Warning(fmt::format("No {} found for {} operation\n", resource_type, operation));
  Println();
  const std::string content = fmt::format(
      "No {} are currently available.\n\nTo get started:\n  • Create a new {}: {}\n  • List existing {}: {}\n\n"
      "Need help? Try: {}",
      resource_type, resource_type, Green(create_command), resource_type, Cyan(list_command), Gray("--help"));
  PrintBox(content, fmt::format(" No {} Available ", resource_type));
  Println();
}

void ShowOperationError(const std::string& operation, const std::string& resource_name, const shared::Error& err,
                        const std::vector<TroubleshootingTip>& tips) {
  // The name and the error text go through ForTerminal before the colour is added, so the colour
  // codes themselves do not pass through it.
  ui::Error(fmt::format("Operation '{}' failed for {}\n", operation, Cyan(text::ForTerminal(resource_name))));
  Print(fmt::format("Error details: {}\n\n", Red(text::ForTerminal(err.message()))));
  if (!tips.empty()) {
    TableRows rows;
    rows.reserve(tips.size());
    for (size_t i = 0; i < tips.size(); ++i) {
      // Numbering starts at 1, so the tip at index 0 shows as "1."; description and command share
      // the second cell.
      rows.push_back({fmt::format("{}.", i + 1), Gray(tips[i].Description) + " " + Cyan(tips[i].Command)});
    }
    Info("Troubleshooting Tips:");
    PrintTable(rows, false);
  }
  Println();
}

StyleFunc GetStatusColor(const std::string& status) {
  // The lower-cased word must match in full: "Running" is green, while "running (2)" falls through
  // to gray. The returned functions capture nothing, so they may outlive `status`.
  const std::string lower = text::ToLower(status);
  if (lower == "running" || lower == "ready") return [](std::string_view text) { return Green(text); };
  if (lower == "pending" || lower == "stopped" || lower == "not ready") {
    return [](std::string_view text) { return Yellow(text); };
  }
  if (lower == "error" || lower == "failed" || lower == "unhealthy") {
    return [](std::string_view text) { return Red(text); };
  }
  return [](std::string_view text) { return Gray(text); };
}

}  // namespace nimbrel::shared::ui
