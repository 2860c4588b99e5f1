#pragma once
// Our own YAML writer. Helm reads values files as YAML 1.1, where yes, on,
// 0x1F, 1:20 or 2024-01-01 are no texts; every text that would read back as
// anything but itself is quoted. Block style, four spaces per level, keys
// sorted; plain scalars (numbers, booleans) keep the notation they were read in.

#include <string>
#include <string_view>

#include "config/values_tree.h"

namespace nimbrel::config {

// The document for `root` (normally a mapping), ending in a newline. The
// writer recurses once or twice per level: trees come from the reader, which
// bounds their nesting (kMaxNesting) and their written size.
std::string EmitYaml(const Value& root);

}  // namespace nimbrel::config
