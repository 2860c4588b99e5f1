#pragma once
// Kubernetes quantities as nodes report their memory ("16Gi", "16384Mi",
// "17179869184", "16G", "500M", "1.5Gi", "129e6"). The text comes from the
// cluster, so it is read with bounds: a short text, a few digits, small
// exponents, and a result that fits in 64 bits, or an error.

#include <cstdint>
#include <string_view>

#include "shared/error/error.h"

namespace nimbrel::kube {

// The longest quantity text read; longer ones are refused unread.
inline constexpr std::size_t kMaxQuantityLength = 64;

// Whole bytes, rounded up as Kubernetes rounds a fraction of a byte.
// Suffixes: Ki Mi Gi Ti Pi Ei (powers of 1024), n u m k M G T P E (powers
// of 1000), or an exponent "e<int>"/"E<int>". Negative quantities fail.
shared::Result<std::uint64_t> ParseMemoryQuantity(std::string_view text);

}  // namespace nimbrel::kube
