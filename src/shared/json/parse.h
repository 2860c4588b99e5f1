#pragma once
// Parsing another program's JSON output: one document, nested no deeper than
// a listing or a description ever is. Deeper input is treated like input
// that is not JSON at all, so a hostile or broken program cannot exhaust the
// stack of anything that walks or copies the document afterwards.

#include <cstddef>
#include <string_view>

#include "shared/json/json.h"

namespace nimbrel::shared::json {

// Arrays and objects nested within each other, counted from the outermost.
inline constexpr std::size_t kMaxNesting = 512;

// The document, or a discarded value (`is_discarded()`) when `text` is not
// exactly one JSON document or nests deeper than kMaxNesting. Each caller
// keeps its own words for unreadable output.
nlohmann::json Parse(std::string_view text);

}  // namespace nimbrel::shared::json
