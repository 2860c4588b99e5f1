// The supported Kubernetes range, stated once, and the versions servers report.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kube/supported_versions.h"
#include "support/param_names.h"

namespace nimbrel::kube {
namespace {

// Checks how ParseMinorVersion reads the version strings servers report, and which of the results
// IsSupported accepts. Each case gives the expected major and minor pair, or nullopt for a text
// that cannot be read, next to the verdict. A separate test ties the printed range to the two
// bounds used for checking.
struct GitVersionCase {
  std::string git_version;
  std::optional<MinorVersion> read;
  bool supported;
};

class Versions : public ::testing::TestWithParam<GitVersionCase> {};

TEST_P(Versions, ReadAndJudged) {
  const auto read = ParseMinorVersion(GetParam().git_version);
  EXPECT_EQ(read, GetParam().read);
  // The && keeps an empty result from being dereferenced and makes an unreadable version count as
  // unsupported.
  EXPECT_EQ(read && IsSupported(*read), GetParam().supported);
}

// Reading and support are separate: "v2.0.0" reads well as 2.0 but is refused. The leading "v" may
// be absent, while a minor number is required, so "v1" gives nullopt.
INSTANTIATE_TEST_SUITE_P(Servers, Versions,
                         ::testing::Values(GitVersionCase{"v1.33.1+k3s1", MinorVersion{1, 33}, true},
                                           GitVersionCase{"v1.25.0", MinorVersion{1, 25}, true},
                                           GitVersionCase{"v1.29.4-gke.1043002", MinorVersion{1, 29}, true},
                                           GitVersionCase{"v1.30.2-eks-1552ad0", MinorVersion{1, 30}, true},
                                           GitVersionCase{"1.31", MinorVersion{1, 31}, true},
                                           GitVersionCase{"v1.24.17", MinorVersion{1, 24}, false},
                                           GitVersionCase{"v1.34.0", MinorVersion{1, 34}, false},
                                           GitVersionCase{"v2.0.0", MinorVersion{2, 0}, false},
                                           GitVersionCase{"v1.x", std::nullopt, false},
                                           GitVersionCase{"", std::nullopt, false},
                                           GitVersionCase{"v1", std::nullopt, false},
                                           GitVersionCase{"v99999.1", std::nullopt, false}),
                         testing::NameFrom(&GitVersionCase::git_version));

TEST(Versions, RangeSaidAsItIsChecked) {
  EXPECT_EQ(SupportedRange(), "1.25 to 1.33");
  // Both bounds belong to the range, so moving either one also means changing the text expected
  // above.
  EXPECT_TRUE(IsSupported(kOldestSupported));
  EXPECT_TRUE(IsSupported(kNewestSupported));
}

}  // namespace
}  // namespace nimbrel::kube
