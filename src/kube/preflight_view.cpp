/*
 * Renders a finished PreflightReport on the terminal, its checks in report order and each in the
 * style of its state. It only displays: nothing here reads Passed() or stops the run, so the
 * caller still has to act on the report.
 */
#include "kube/preflight_view.h"

#include <fmt/format.h>

#include "shared/text/go_format.h"
#include "shared/text/sanitize.h"
#include "shared/ui/terminal.h"

namespace nimbrel::kube {

void ShowPreflight(const PreflightReport& report) {
  shared::ui::Info(fmt::format("Checking kube context {} before anything changes:",
                               shared::text::go_quote(shared::text::ForCell(report.kube_context))));
  for (const PreflightCheck& check : report.checks) {
    const std::string line = fmt::format("  {}: {}", check.name, check.detail);
    switch (check.state) {
      case CheckState::kOk: shared::ui::Success(line); break;
      case CheckState::kWarning: shared::ui::Warning(line); break;
      case CheckState::kProblem: shared::ui::Error(line); break;
      case CheckState::kSkipped: shared::ui::Info(line); break;
    }
    // Items are printed whatever the state, so a warning that carries items lists them too.
    for (const std::string& item : check.items) shared::ui::Println(fmt::format("      {}", item));
  }
}

}  // namespace nimbrel::kube
