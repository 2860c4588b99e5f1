#include "kube/memory_quantity.h"

#include <array>
#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "shared/text/sanitize.h"

namespace nimbrel::kube {
namespace {

// Intermediate products of up to 40 decimal digits and a 2^60 factor fit.
__extension__ using Wide = unsigned __int128;

constexpr Wide kWideMax = ~Wide{0};
// Digits kept from a quantity's number, integer and fraction together.
constexpr int kMaxDigits = 30;
// Beyond this the power of ten no longer fits in Wide.
constexpr int kMaxPowerOfTen = 38;

struct Suffix {
  std::string_view text;
  int binary_shift;  // times 2^shift
  int decimal_exp;   // times 10^exp
};

constexpr std::array<Suffix, 15> kSuffixes{{
    {"Ki", 10, 0},
    {"Mi", 20, 0},
    {"Gi", 30, 0},
    {"Ti", 40, 0},
    {"Pi", 50, 0},
    {"Ei", 60, 0},
    {"n", 0, -9},
    {"u", 0, -6},
    {"m", 0, -3},
    {"k", 0, 3},
    {"M", 0, 6},
    {"G", 0, 9},
    {"T", 0, 12},
    {"P", 0, 15},
    {"E", 0, 18},
}};

Wide PowerOfTen(int exp) {
  Wide value = 1;
  for (int i = 0; i < exp; ++i) value *= 10;
  return value;
}

shared::Error Invalid(std::string_view text, std::string_view why) {
  return shared::Error(fmt::format("invalid memory quantity \"{}\": {}", shared::text::ForCell(text), why));
}

// The suffix at the end of `rest` (nothing for an empty rest), as factors.
bool ReadSuffix(std::string_view rest, int& binary_shift, int& decimal_exp) {
  if (rest.empty()) return true;
  for (const Suffix& suffix : kSuffixes) {
    if (rest == suffix.text) {
      binary_shift = suffix.binary_shift;
      decimal_exp = suffix.decimal_exp;
      return true;
    }
  }
  if (rest.front() != 'e' && rest.front() != 'E') return false;
  rest.remove_prefix(1);
  const bool negative = !rest.empty() && rest.front() == '-';
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) rest.remove_prefix(1);
  if (rest.empty() || rest.size() > 3) return false;
  int exp = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), exp);
  if (ec != std::errc() || end != rest.data() + rest.size()) return false;
  decimal_exp = negative ? -exp : exp;
  return true;
}

}  // namespace

shared::Result<std::uint64_t> ParseMemoryQuantity(std::string_view text) {
  if (text.empty()) return shared::Fail(Invalid(text, "empty"));
  if (text.size() > kMaxQuantityLength) return shared::Fail(Invalid(text.substr(0, kMaxQuantityLength), "too long"));
  std::string_view rest = text;
  if (rest.front() == '+') rest.remove_prefix(1);
  if (!rest.empty() && rest.front() == '-') return shared::Fail(Invalid(text, "negative"));

  // The number: digits, at most one point, digits.
  Wide mantissa = 0;
  int digits = 0;
  int fraction_digits = 0;
  bool seen_point = false;
  bool seen_digit = false;
  std::size_t i = 0;
  for (; i < rest.size(); ++i) {
    const char c = rest[i];
    if (c == '.' && !seen_point) {
      seen_point = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    seen_digit = true;
    if (mantissa == 0 && c == '0') {
      // Leading zeros carry nothing; after the point they still shift.
      if (seen_point) ++fraction_digits;
      continue;
    }
    if (++digits > kMaxDigits) return shared::Fail(Invalid(text, "too many digits"));
    mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
    if (seen_point) ++fraction_digits;
  }
  if (!seen_digit) return shared::Fail(Invalid(text, "no number"));

  int binary_shift = 0;
  int decimal_exp = 0;
  if (!ReadSuffix(rest.substr(i), binary_shift, decimal_exp)) return shared::Fail(Invalid(text, "unknown suffix"));
  decimal_exp -= fraction_digits;
  if (mantissa == 0) return std::uint64_t{0};

  const auto too_large = [&] { return shared::Fail(Invalid(text, "too large")); };
  if (mantissa > (kWideMax >> binary_shift)) return too_large();
  Wide value = mantissa << binary_shift;
  if (decimal_exp > 0) {
    if (decimal_exp > kMaxPowerOfTen) return too_large();
    const Wide factor = PowerOfTen(decimal_exp);
    if (value > kWideMax / factor) return too_large();
    value *= factor;
  } else if (decimal_exp < 0) {
    // A fraction of a byte counts as a whole one.
    if (-decimal_exp > kMaxPowerOfTen) return std::uint64_t{1};
    const Wide divisor = PowerOfTen(-decimal_exp);
    value = value / divisor + (value % divisor != 0 ? 1 : 0);
  }
  if (value > std::numeric_limits<std::uint64_t>::max()) return too_large();
  return static_cast<std::uint64_t>(value);
}

}  // namespace nimbrel::kube
