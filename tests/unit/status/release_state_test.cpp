/*
 * Checks how helm's JSON release list becomes release states, with the commands that get a stuck
 * release moving again. Listing builds the input, ReadReleases turns it into an entry for the name
 * asked for, and the parameterised test compares that entry's Fix. Separate tests cover empty or
 * unreadable lists and the version taken from a chart name.
 */
#include "status/release_state.h"

#include <gtest/gtest.h>

namespace nimbrel::status {
namespace {

std::string Listing(const std::string& status, int revision) {
  // The revision goes in as a quoted string, yet must come out as a number.
  return R"([{"name":"app-of-apps","namespace":"argocd","revision":")" + std::to_string(revision) +
         R"(","updated":"2024-01-01 10:00:00 +0000 UTC","status":")" + status +
         R"(","chart":"app-of-apps-0.3.1-rc.1","app_version":""}])";
}

struct FixCase {
  std::string status;
  int revision;
  std::vector<std::string> fix;
};

class ReleaseFixTest : public ::testing::TestWithParam<FixCase> {};

TEST_P(ReleaseFixTest, StuckReleasesComeWithTheirFix) {
  const auto& c = GetParam();
  auto releases = ReadReleases(Listing(c.status, c.revision), {"app-of-apps"}, "argocd", "k3d-dev");
  ASSERT_TRUE(releases);
  ASSERT_EQ(releases->size(), 1u);
  const auto& r = releases->front();
  EXPECT_TRUE(r.Installed);
  EXPECT_EQ(r.Revision, c.revision);
  EXPECT_EQ(r.ChartVersion, "0.3.1-rc.1");
  EXPECT_EQ(r.Fix, c.fix);
}

// A rollback aims at the revision before the stuck one, so pending-upgrade at 4 gives 3. Revision
// 1 has none before it, so the fix is to uninstall; "failed" appears with both.
INSTANTIATE_TEST_SUITE_P(
    States, ReleaseFixTest,
    ::testing::Values(
        FixCase{"deployed", 4, {}},
        FixCase{"pending-install",
                1,
                {"helm uninstall app-of-apps -n argocd --kube-context k3d-dev", "nimbrel chart install"}},
        FixCase{"pending-upgrade",
                4,
                {"helm rollback app-of-apps 3 -n argocd --kube-context k3d-dev", "nimbrel chart install"}},
        FixCase{"pending-rollback",
                2,
                {"helm rollback app-of-apps 1 -n argocd --kube-context k3d-dev", "nimbrel chart install"}},
        FixCase{"failed", 1, {"helm uninstall app-of-apps -n argocd --kube-context k3d-dev", "nimbrel chart install"}},
        FixCase{
            "failed", 2, {"helm rollback app-of-apps 1 -n argocd --kube-context k3d-dev", "nimbrel chart install"}}));

// A name absent from the list still gets its entry, so front() is valid here. Empty output and
// null count as an empty list, but text that is not JSON is an error.
TEST(ReleaseStateTest, UnlistedReleasesAreNotInstalled) {
  for (const char* empty : {"[]", "", "null"}) {
    auto releases = ReadReleases(empty, {"argo-cd"}, "argocd", "k3d-dev");
    ASSERT_TRUE(releases) << empty;
    EXPECT_FALSE(releases->front().Installed);
    EXPECT_FALSE(releases->front().Stuck());
  }
  EXPECT_FALSE(ReadReleases("garbage", {"argo-cd"}, "argocd", "k3d-dev"));
}

// Names and versions may both contain dashes, so neither the first nor the last dash will do as
// the cut. Without a version the result is empty.
TEST(ReleaseStateTest, ChartVersionAfterTheNamesDashes) {
  EXPECT_EQ(ChartVersionOf("argo-cd-8.2.7"), "8.2.7");
  EXPECT_EQ(ChartVersionOf("my-chart-1.0.0-beta-2"), "1.0.0-beta-2");
  EXPECT_EQ(ChartVersionOf("noversion"), "");
}

}  // namespace
}  // namespace nimbrel::status
