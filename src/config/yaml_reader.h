#pragma once
// Reads one YAML document into a values tree.

#include <string_view>

#include "config/values_tree.h"
#include "shared/error/error.h"

namespace nimbrel::config {

// Limits that keep a hostile file (alias bombs) from expanding without bound.
inline constexpr size_t kMaxExpandedValues = 2'000'000;
inline constexpr size_t kMaxExpandedScalarBytes = 128u << 20;

// The first document of `text`. An empty stream gives a null value. Fails
// with the reader's own description of the fault (line and column).
shared::Result<Value> ParseYaml(std::string_view text);

}  // namespace nimbrel::config
