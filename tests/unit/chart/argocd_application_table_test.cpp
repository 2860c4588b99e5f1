#include "chart/providers/argocd/application_table.h"

#include <gtest/gtest.h>

#include "chart/providers/argocd/application_state.h"
#include "shared/ui/width.h"

namespace nimbrel::chart::argocd {
namespace {

using Instant = cluster::Timestamp::Instant;

Instant At(int seconds) { return Instant{std::chrono::seconds(1'700'000'000 + seconds)}; }

constexpr const char* kAppListing = R"({"items": [
  {"metadata": {"name": "root"}, "status": {"health": {"status": "Healthy"}, "sync": {"status": "Synced"},
   "resources": [{"kind": "Application", "name": "child"}, {"kind": "Application", "name": "other"}]}},
  {"metadata": {"name": "child"}, "status": {"health": {"status": "Degraded",
     "lastTransitionTime": "2023-11-14T22:13:20Z"}, "sync": {"status": "OutOfSync"},
   "conditions": [{"type": "SyncError", "message": "bad\u001b[2Jthing"}],
   "operationState": {"phase": "Failed", "message": "apply failed"},
   "resources": [
     {"kind": "Deployment", "namespace": "web", "name": "a", "health": {"status": "Degraded", "message": "m1"}},
     {"kind": "Service", "namespace": "web", "name": "svc"},
     {"kind": "Deployment", "namespace": "web", "name": "b", "health": {"status": "Healthy"}},
     {"kind": "Deployment", "namespace": "web", "name": "c", "health": {"status": "Progressing"}},
     {"kind": "Deployment", "namespace": "web", "name": "d", "health": {"status": "Missing"}},
     {"kind": "Deployment", "namespace": "web", "name": "e", "health": {"status": "Missing"}}]}},
  {"metadata": {"name": "other"}, "status": {}},
  {"metadata": {"name": "loner"}, "status": {"health": {"status": "Healthy"}, "sync": {"status": "Synced"}}}
]})";

constexpr const char* kWarningEvents = R"({"items": [
  {"type": "Warning", "reason": "Old", "message": "older", "lastTimestamp": "2024-01-01T00:00:00Z",
   "involvedObject": {"kind": "Deployment", "namespace": "web", "name": "a"}},
  {"type": "Warning", "reason": "New", "message": "newer", "eventTime": "2024-01-02T00:00:00.000000Z",
   "involvedObject": {"kind": "Deployment", "namespace": "web", "name": "a"}},
  {"type": "Normal", "reason": "Fine", "message": "not shown", "lastTimestamp": "2024-01-03T00:00:00Z",
   "involvedObject": {"kind": "Deployment", "namespace": "web", "name": "a"}},
  {"type": "Warning", "reason": "Elsewhere", "message": "other object", "lastTimestamp": "2024-01-03T00:00:00Z",
   "involvedObject": {"kind": "Deployment", "namespace": "db", "name": "a"}}
]})";

std::vector<ApplicationState> Read() {
  auto apps = ParseApplicationStates(kAppListing);
  EXPECT_TRUE(apps);
  EXPECT_TRUE(AttachWarningEvents(*apps, kWarningEvents));
  return *apps;
}

TEST(ApplicationStateTest, ReadsReasonsParentsAndNewestWarnings) {
  const auto apps = Read();
  ASSERT_EQ(apps.size(), 4u);
  const auto& child = apps[1];
  EXPECT_EQ(child.Parent, "root");
  EXPECT_EQ(apps[2].Parent, "root");
  EXPECT_EQ(apps[2].Health, "Unknown");
  EXPECT_EQ(apps[2].Sync, "Unknown");
  EXPECT_EQ(child.OperationPhase, "Failed");
  EXPECT_EQ(child.UnhealthyResources, 4u);
  ASSERT_EQ(child.Resources.size(), kMaxShownResources);
  EXPECT_EQ(child.Resources[0].Name, "a");
  EXPECT_EQ(child.Resources[1].Name, "c");
  EXPECT_EQ(child.Resources[0].Events, (std::vector<std::string>{"New: newer", "Old: older"}));
  EXPECT_TRUE(child.Resources[1].Events.empty());
}

TEST(ApplicationStateTest, UnreadableListingsAreErrors) {
  EXPECT_FALSE(ParseApplicationStates("error: the server doesn't have a resource type"));
  EXPECT_FALSE(ParseApplicationStates(R"({"kind": "List"})"));
  auto apps = Read();
  EXPECT_FALSE(AttachWarningEvents(apps, "[]"));
}

TEST(ApplicationTableTest, ChildrenUnderTheirParentWithTimeInState) {
  const auto rows = ApplicationRows(Read(), At(330), 100);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], "APPLICATION  HEALTH        SYNC        FOR");
  EXPECT_EQ(rows[1], "root         Healthy       Synced");
  EXPECT_EQ(rows[2], "  child      Degraded      OutOfSync   5m30s");
  EXPECT_EQ(rows[3], "  other      Unknown       Unknown");
  EXPECT_EQ(rows[4], "loner        Healthy       Synced");
}

TEST(ApplicationTableTest, ReasonsOfTheNotReadyOnlyCleanedAndCut) {
  const auto lines = NotReadyReasons(Read(), At(330), 60);
  const std::vector<std::string> want = {
      "child: Degraded, OutOfSync for 5m30s",
      "  condition SyncError: bad\xEF\xBF\xBD[2Jthing",
      "  last operation (Failed): apply failed",
      "  Deployment web/a: Degraded - m1",
      "    New: newer",
      "    Old: older",
      "  Deployment web/c: Progressing",
      "  Deployment web/d: Missing",
      "  ... and 1 more resources not healthy",
      "other: Unknown, Unknown",
  };
  EXPECT_EQ(lines, want);
  for (const auto& line : NotReadyReasons(Read(), At(330), 20)) EXPECT_LE(shared::ui::DisplayWidth(line), 20u) << line;
}

TEST(ApplicationTableTest, ACycleOfParentsStillShowsEveryApplication) {
  std::vector<ApplicationState> apps(2);
  apps[0].Name = "a";
  apps[0].Parent = "b";
  apps[1].Name = "b";
  apps[1].Parent = "a";
  EXPECT_EQ(ApplicationRows(apps, At(0), 80).size(), 3u);
}

}  // namespace
}  // namespace nimbrel::chart::argocd
