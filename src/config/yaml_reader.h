#pragma once
// Reads one YAML document into a values tree. The text may come from
// anywhere, so its shape is bounded: how deep it nests, how far its aliases
// expand it and how large it grows when written back.

#include <cstddef>
#include <string_view>

#include "config/values_tree.h"
#include "shared/error/error.h"

namespace nimbrel::config {

// Collections inside collections; real values files nest a dozen levels.
inline constexpr std::size_t kMaxNesting = 256;
// Values in the document once aliases are expanded: at most this many, and
// at most kMaxAliasGrowth times the values written out in the text (but
// always kMinExpandedValues, so small files use aliases freely).
inline constexpr std::size_t kMaxExpandedValues = 1'000'000;
inline constexpr std::size_t kMaxAliasGrowth = 10;
inline constexpr std::size_t kMinExpandedValues = 10'000;
// The document as the writer would write it (indentation and scalars):
// every level adds indentation to every line below it.
inline constexpr std::size_t kMaxWrittenBytes = std::size_t{64} << 20;

// The first document of `text`. An empty stream gives a null value. Fails
// with the reader's own description of the fault (line and column), after
// "<source>: " when a source is named.
shared::Result<Value> ParseYaml(std::string_view text, std::string_view source = {});

}  // namespace nimbrel::config
