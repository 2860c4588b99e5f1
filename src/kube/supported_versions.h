#pragma once
// The Kubernetes versions an installation may target, stated once.
//
// The platform is installed through the argo-cd chart (8.2.x, Argo CD 3.0).
// The chart itself declares kubeVersion ">=1.25.0-0", and Helm refuses an
// older server halfway into the installation, so 1.25 is the floor. The
// ceiling is the newest minor Argo CD 3.0 is known to run on and the one
// this project's own k3s images go up to; a newer server may have dropped
// APIs the chart still uses, so it is refused rather than tried.

#include <optional>
#include <string>
#include <string_view>

namespace nimbrel::kube {

struct MinorVersion {
  int major = 0;
  int minor = 0;
  friend bool operator==(const MinorVersion&, const MinorVersion&) = default;
  friend bool operator<(const MinorVersion& a, const MinorVersion& b) {
    return a.major != b.major ? a.major < b.major : a.minor < b.minor;
  }
};

inline constexpr MinorVersion kOldestSupported{1, 25};
inline constexpr MinorVersion kNewestSupported{1, 33};

// "1.25 to 1.33".
std::string SupportedRange();

// Major and minor of a server's gitVersion ("v1.33.1+k3s1", "v1.29.4-gke.1043002",
// "1.30"); nothing when it does not start so.
std::optional<MinorVersion> ParseMinorVersion(std::string_view git_version);

bool IsSupported(MinorVersion version);

}  // namespace nimbrel::kube
