#include "cluster/models/cluster_name.h"

#include <fmt/format.h>

namespace nimbrel::cluster {
namespace {

constexpr std::size_t kMaxNameLength = 63;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool IsAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

shared::Status ValidateClusterName(std::string_view name) {
  const std::string_view trimmed = Trim(name);
  if (trimmed.empty()) return shared::Fail("cluster name cannot be empty or contain only whitespace");
  if (trimmed.size() > kMaxNameLength) {
    return shared::Fail(fmt::format("cluster name is too long: {} characters (max 63)", trimmed.size()));
  }
  if (trimmed.size() == 1) {
    if (IsAlnum(trimmed.front())) return shared::Ok();
    return shared::Fail(fmt::format("cluster name '{}' is invalid: must be an alphanumeric character", trimmed));
  }
  bool valid = IsAlnum(trimmed.front()) && IsAlnum(trimmed.back());
  for (const char c : trimmed) valid = valid && (IsAlnum(c) || c == '-');
  if (valid) return shared::Ok();
  return shared::Fail(fmt::format(
      "cluster name '{}' is invalid: must contain only letters, numbers, and hyphens, and must start and end "
      "with an alphanumeric character",
      trimmed));
}

}  // namespace nimbrel::cluster
