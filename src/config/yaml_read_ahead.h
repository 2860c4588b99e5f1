#pragma once
// yaml-cpp's scanner reads ahead without bound while a node may still turn
// out to be a mapping key: a flow collection (`[...]`, `{...}`) inside
// another, or one that begins a line or a block sequence entry, is held as
// tokens until it closes, and in block context a run of anchors, tags or
// quoted scalars until the line ends. Its parser sees nothing before that,
// so our own limits come too late: a megabyte of `[` costs it a quarter of a
// gigabyte. This scan runs first, in one pass and constant memory, and
// refuses the text before yaml-cpp holds more than a few tens of MiB.
//
// It follows yaml-cpp's tokens only as far as the bound needs: flow
// nesting, quoted scalars, plain scalars, comments and block scalars, so
// that brackets inside text are not counted. Where it cannot tell text from
// structure it counts the structure.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace nimbrel::config {

// Tokens from the start of a block line to its end, counting every line a
// flow collection begun on it spans. yaml-cpp holds at most a few times this
// many tokens at once, of about 100 bytes each.
inline constexpr std::size_t kMaxReadAheadTokens = std::size_t{1} << 17;

// Why yaml-cpp must not read `text` ("line L, column C: ..."), or nothing.
// `max_flow_nesting` bounds flow collections inside one another.
std::optional<std::string> FindUnboundedReadAhead(std::string_view text, std::size_t max_flow_nesting);

}  // namespace nimbrel::config
