/*
 * Cleans the text before cutting it, so removed control characters take up none of the
 * kShownColumns limit.
 */
#include "chart/providers/argocd/display_text.h"

#include "shared/text/sanitize.h"
#include "shared/ui/width.h"

namespace nimbrel::chart::argocd {

std::string ForDisplay(std::string_view text) {
  return shared::ui::CutToWidth(shared::text::StripControl(text, {false, shared::text::Tabs::kSpace}), kShownColumns);
}

}  // namespace nimbrel::chart::argocd
