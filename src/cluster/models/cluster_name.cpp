/*
 * Checks cluster names and image tags byte by byte against ASCII rules, and derives the kube
 * context from a name. ValidateClusterName judges a trimmed view, so it accepts surrounding white
 * space. IsUsableClusterName and KubeContext build on it and refuse that white space, since they
 * deal with the name exactly as given.
 */
#include "cluster/models/cluster_name.h"
#include "shared/text/go_format.h"
#include "shared/text/strings.h"

#include <fmt/format.h>

namespace nimbrel::cluster {
namespace {

constexpr std::size_t kMaxNameLength = 63;

// The ranges are spelled out, so the locale plays no part and the bytes of a letter such as "ü"
// are refused.
bool IsAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

shared::Status ValidateClusterName(std::string_view name) {
  // Only the view is trimmed: success for " dev " does not make the untrimmed text a valid name.
  const std::string_view trimmed = shared::text::TrimSpace(name);
  if (trimmed.empty()) return shared::Fail("cluster name cannot be empty or contain only whitespace");
  if (trimmed.size() > kMaxNameLength) {
    return shared::Fail(fmt::format("cluster name is too long: {} characters (max 63)", trimmed.size()));
  }
  if (trimmed.size() == 1) {
    if (IsAlnum(trimmed.front())) return shared::Ok();
    return shared::Fail(fmt::format("cluster name '{}' is invalid: must be an alphanumeric character", trimmed));
  }
  // front() and back() need a non-empty view, which the check above ensures. "-dev" and "dev-"
  // fail here, "my_dev" in the loop.
  bool valid = IsAlnum(trimmed.front()) && IsAlnum(trimmed.back());
  for (const char c : trimmed) valid = valid && (IsAlnum(c) || c == '-');
  if (valid) return shared::Ok();
  return shared::Fail(fmt::format(
      "cluster name '{}' is invalid: must contain only letters, numbers, and hyphens, and must start and end "
      "with an alphanumeric character",
      trimmed));
}

bool IsUsableClusterName(std::string_view name) {
  return shared::text::TrimSpace(name) == name && ValidateClusterName(name).has_value();
}

shared::Result<std::string> KubeContext(std::string_view cluster_name) {
  auto valid = ValidateClusterName(cluster_name);
  // Tested only after the name has passed, so an earlier failure keeps its own reason.
  if (valid && shared::text::TrimSpace(cluster_name) != cluster_name) {
    valid = shared::Fail("cluster name has surrounding white space");
  }
  if (!valid) {
    return shared::Fail(
        shared::Wrap(fmt::format("invalid cluster name {}", shared::text::go_quote(cluster_name)), valid.error()));
  }
  return fmt::format("k3d-{}", cluster_name);
}

shared::Status ValidateK8sVersion(std::string_view version) {
  constexpr std::size_t kMaxTagLength = 128;
  auto tag_char = [](char c) { return IsAlnum(c) || c == '_' || c == '.' || c == '-'; };
  if (version.empty()) return shared::Ok();
  // Nothing is trimmed here: "v1.31.5-k3s1" passes, while the same tag with a leading space fails.
  bool valid = version.size() <= kMaxTagLength && (IsAlnum(version.front()) || version.front() == '_');
  for (const char c : version) valid = valid && tag_char(c);
  if (valid) return shared::Ok();
  return shared::Fail(fmt::format("invalid Kubernetes version {}: must be an image tag (letters, digits, '_', '.' "
                                  "and '-', at most 128 characters, not starting with '.' or '-')",
                                  shared::text::go_quote(version)));
}

}  // namespace nimbrel::cluster
