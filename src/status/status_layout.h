#pragma once
// The view as lines for the terminal, each cut to `columns`: what
// `nimbrel status` prints, and what --watch redraws.

#include <string>
#include <vector>

#include "status/status_view.h"

namespace nimbrel::status {

std::vector<std::string> StatusLines(const StatusView& view, size_t columns);

}  // namespace nimbrel::status
