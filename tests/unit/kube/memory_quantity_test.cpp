// Memory quantities as nodes report them, read with bounds.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "kube/memory_quantity.h"
#include "support/param_names.h"

namespace nimbrel::kube {
namespace {

// Feeds Kubernetes quantity strings to ParseMemoryQuantity and pins the byte count each one gives,
// or that it is refused. One table pairs readable texts with their bytes, a second holds texts
// that must fail with "invalid memory quantity", and each runs through its own parameterized
// fixture. A last test covers what the error text may contain.
struct QuantityCase {
  std::string text;
  std::uint64_t bytes;
};

class Quantities : public ::testing::TestWithParam<QuantityCase> {};

TEST_P(Quantities, ReadAsWholeBytes) {
  const auto read = ParseMemoryQuantity(GetParam().text);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(*read, GetParam().bytes);
}

constexpr std::uint64_t kGi = 1024ULL * 1024 * 1024;

// Parts of a byte round up: "1500m" is 1.5 bytes and reads as 2, and "0.001Ki" is 1.024 bytes and
// also reads as 2. "1E" carries the exa suffix, while "1E3" is an exponent.
INSTANTIATE_TEST_SUITE_P(
    Kubernetes, Quantities,
    ::testing::Values(QuantityCase{"16Gi", 16 * kGi}, QuantityCase{"16384Mi", 16 * kGi},
                      QuantityCase{"17179869184", 16 * kGi}, QuantityCase{"16G", 16000000000ULL},
                      QuantityCase{"500M", 500000000ULL}, QuantityCase{"8131296Ki", 8131296ULL * 1024},
                      QuantityCase{"1.5Gi", 3 * kGi / 2}, QuantityCase{"0.5Ki", 512},
                      QuantityCase{"129e6", 129000000ULL}, QuantityCase{"1E", 1000000000000000000ULL},
                      QuantityCase{"1e3", 1000}, QuantityCase{"1E3", 1000}, QuantityCase{"1500m", 2},
                      QuantityCase{"1n", 1}, QuantityCase{"0", 0}, QuantityCase{"0Gi", 0}, QuantityCase{"+1k", 1000},
                      QuantityCase{"0.001Ki", 2}, QuantityCase{"15Ei", 15ULL << 60},
                      QuantityCase{"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
                      QuantityCase{"000000000000000000000000000000000000001Ki", 1024}),
    testing::NameFrom(&QuantityCase::text));

class BadQuantities : public ::testing::TestWithParam<std::string> {};

TEST_P(BadQuantities, Refused) {
  const auto read = ParseMemoryQuantity(GetParam());
  ASSERT_FALSE(read) << GetParam() << " read as " << *read;
  EXPECT_NE(read.error().message().find("invalid memory quantity"), std::string::npos);
}

// The upper bound is exact: 18446744073709551616 is one past the largest value accepted above, and
// "16Ei" is that same 2^64.
INSTANTIATE_TEST_SUITE_P(Hostile, BadQuantities,
                         ::testing::Values("", "Gi", "-1Gi", "16GB", "16 Gi", "1.2.3", "0x10", "16gi", "1e", "1e9999",
                                           "18446744073709551616", "16Ei", "1e20", "1234567890123456789012345678901",
                                           std::string(65, '1'), "1\x1b[2JGi"),
                         [](const ::testing::TestParamInfo<std::string>& c) {
                           // gtest wants unique, non-empty names of letters, digits and
                           // underscores, which these inputs are not.
                           return testing::ParamName(c.param, c.index);
                         });

TEST(Quantities, ErrorTextIsCleanAndBounded) {
  // The input is longer than the 200 characters allowed for the whole message, so it cannot be
  // quoted in full.
  const auto read = ParseMemoryQuantity("\x1b]0;title\x07" + std::string(200, '9'));
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message().find('\x1b'), std::string::npos);
  EXPECT_LT(read.error().message().size(), 200U);
}

}  // namespace
}  // namespace nimbrel::kube
