#pragma once
// The view as the one JSON document of `nimbrel status -o json`; its schema
// is in the README and only grows.

#include <string>

#include "status/status_view.h"

namespace nimbrel::status {

// Pretty-printed, with a final newline.
std::string StatusDocument(const StatusView& view);

}  // namespace nimbrel::status
