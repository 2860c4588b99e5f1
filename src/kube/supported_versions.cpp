/*
 * Reads major and minor from a server's version text and compares them with the supported range.
 * ReadNumber consumes digits from the front of a shared view, so ParseMinorVersion walks the text
 * once, left to right.
 */
#include "kube/supported_versions.h"

#include <charconv>

#include <fmt/format.h>

namespace nimbrel::kube {
namespace {

// A version number part: one to four digits (no release is near that).
std::optional<int> ReadNumber(std::string_view& text) {
  // Counting goes on to a fifth digit so that "12345" is refused instead of being read as 1234.
  std::size_t digits = 0;
  while (digits < text.size() && digits < 5 && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0 || digits > 4) return std::nullopt;
  int value = 0;
  std::from_chars(text.data(), text.data() + digits, value);
  text.remove_prefix(digits);
  return value;
}

}  // namespace

std::string SupportedRange() {
  return fmt::format("{}.{} to {}.{}", kOldestSupported.major, kOldestSupported.minor, kNewestSupported.major,
                     kNewestSupported.minor);
}

std::optional<MinorVersion> ParseMinorVersion(std::string_view git_version) {
  if (!git_version.empty() && git_version.front() == 'v') git_version.remove_prefix(1);
  const auto major = ReadNumber(git_version);
  if (!major || git_version.empty() || git_version.front() != '.') return std::nullopt;
  git_version.remove_prefix(1);
  const auto minor = ReadNumber(git_version);
  if (!minor) return std::nullopt;
  // Whatever follows the minor is ignored: "v1.33.1+k3s1" gives {1, 33}.
  return MinorVersion{*major, *minor};
}

// Both ends count as supported: 1.25 and 1.33 pass, 1.24, 1.34 and 2.0 do not.
bool IsSupported(MinorVersion version) { return !(version < kOldestSupported) && !(kNewestSupported < version); }

}  // namespace nimbrel::kube
