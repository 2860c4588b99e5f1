#include "chart/providers/argocd/display_text.h"

#include "shared/text/sanitize.h"

namespace nimbrel::chart::argocd {

std::string StripControlCharacters(std::string_view text, bool keep_tabs) {
  return shared::text::StripControl(text, {false, keep_tabs ? shared::text::Tabs::kKeep : shared::text::Tabs::kDrop});
}

}  // namespace nimbrel::chart::argocd
