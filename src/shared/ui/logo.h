#pragma once
// The start-up banner the command groups show before they work.

#include "shared/context/context.h"

namespace nimbrel::shared::ui {

void ShowLogo();
void ShowLogoConditional(bool suppress);
void ShowLogoWithContext(const Context& ctx);

// True when stdout is a character device (a console).
bool IsTerminalEnvironment();

}  // namespace nimbrel::shared::ui
