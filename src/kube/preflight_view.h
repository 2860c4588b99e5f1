#pragma once
// The preflight's findings on the terminal, before the installation goes on
// or refuses: one line a check, a problem's parts under it.

#include "kube/preflight.h"

namespace nimbrel::kube {

void ShowPreflight(const PreflightReport& report);

}  // namespace nimbrel::kube
