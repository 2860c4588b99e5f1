#pragma once
// The one UTF-8 decoder: quoting, flag parsing and the YAML reader and writer share it.

#include <cstddef>
#include <string_view>

namespace nimbrel::shared::text {

// Decodes the code point starting at byte `i` of `s` into `cp`; returns its
// length in bytes, or 0 when the bytes there are not valid UTF-8 (overlong
// forms and surrogates included).
size_t DecodeUtf8(std::string_view s, size_t i, char32_t& cp);

}  // namespace nimbrel::shared::text
