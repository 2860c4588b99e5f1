#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chart/providers/argocd/application_listing.h"
#include "chart/providers/argocd/display_text.h"
#include "chart/providers/argocd/kubectl_queries.h"

namespace nimbrel::chart::argocd {
namespace {

struct ListingCase {
  std::string name;
  std::string output;
  std::vector<Application> want;
};

void PrintTo(const ListingCase& c, std::ostream* os) { *os << c.name; }

class ListingTest : public ::testing::TestWithParam<ListingCase> {};

TEST_P(ListingTest, Parses) {
  const auto got = ParseApplicationListing(GetParam().output);
  ASSERT_EQ(got.size(), GetParam().want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].Name, GetParam().want[i].Name) << i;
    EXPECT_EQ(got[i].Health, GetParam().want[i].Health) << i;
    EXPECT_EQ(got[i].Sync, GetParam().want[i].Sync) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ListingTest,
    ::testing::Values(
        ListingCase{"Empty", "", {}},
        ListingCase{"OnlyNewlines", "\n\n  \n", {}},
        ListingCase{"OneLine", "api\tHealthy\tSynced\n", {{"api", "Healthy", "Synced"}}},
        ListingCase{"KeepsOrder",
                    "b\tProgressing\tSynced\na\tHealthy\tOutOfSync\n",
                    {{"b", "Progressing", "Synced"}, {"a", "Healthy", "OutOfSync"}}},
        ListingCase{"EmptyHealthIsUnknown", "api\t\tSynced\n", {{"api", "Unknown", "Synced"}}},
        ListingCase{"EmptySyncIsUnknown", "api\tHealthy\t\n", {{"api", "Healthy", "Unknown"}}},
        ListingCase{"EmptySyncOnLastLineKept",
                    "web\tHealthy\tSynced\napi\tProgressing\t",
                    {{"web", "Healthy", "Synced"}, {"api", "Progressing", "Unknown"}}},
        ListingCase{"TwoFieldsIgnored", "api\tHealthy\nweb\tHealthy\tSynced", {{"web", "Healthy", "Synced"}}},
        ListingCase{"FieldsTrimmed", " api \t Healthy \t Synced \r\n", {{"api", "Healthy", "Synced"}}},
        ListingCase{"ExtraFieldsIgnored", "api\tHealthy\tSynced\tmore", {{"api", "Healthy", "Synced"}}},
        ListingCase{"ControlCharactersStripped",
                    "ev\x1b[2Jil\tHeal\x07thy\tSynced\n",
                    {{"ev[2Jil", "Healthy", "Synced"}}}),
    [](const auto& param_info) { return param_info.param.name; });

struct EntryCase {
  std::string name;
  Application app;
  std::string want;
};

void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class NotReadyEntryTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(NotReadyEntryTest, Formats) { EXPECT_EQ(NotReadyEntry(GetParam().app), GetParam().want); }

INSTANTIATE_TEST_SUITE_P(
    Statuses, NotReadyEntryTest,
    ::testing::Values(EntryCase{"OutOfSyncOnly", {"a", "Healthy", "OutOfSync"}, "a (Sync: OutOfSync)"},
                      EntryCase{"HealthOnly", {"a", "Progressing", "Synced"}, "a (Health: Progressing)"},
                      EntryCase{"Both", {"a", "Degraded", "OutOfSync"}, "a (Degraded/OutOfSync)"},
                      EntryCase{"CaseSensitive", {"a", "healthy", "Synced"}, "a (Health: healthy)"},
                      EntryCase{"Unknowns", {"a", "Unknown", "Unknown"}, "a (Unknown/Unknown)"}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(ClassifyTest, CountsReadyHealthyAndNotReady) {
  const auto readiness = Classify({{"a", "Healthy", "Synced"},
                                   {"b", "Healthy", "OutOfSync"},
                                   {"c", "Missing", "OutOfSync"},
                                   {"d", "Healthy", "Synced"}});
  EXPECT_EQ(readiness.Ready, 2);
  EXPECT_EQ(readiness.HealthyApps, (std::vector<std::string>{"a", "b", "d"}));
  EXPECT_EQ(readiness.NotReadyApps, (std::vector<std::string>{"b (Sync: OutOfSync)", "c (Missing/OutOfSync)"}));
  EXPECT_FALSE(readiness.AllReady(4));
}

TEST(ClassifyTest, NothingListedIsNeverAllReady) {
  EXPECT_FALSE(Classify({}).AllReady(0));
  EXPECT_TRUE(Classify({{"a", "Healthy", "Synced"}}).AllReady(1));
}

std::vector<std::string> Entries(int count) {
  std::vector<std::string> entries;
  for (int i = 1; i <= count; ++i) entries.push_back("app" + std::to_string(i) + " (Health: Progressing)");
  return entries;
}

TEST(StillWaitingLineTest, EightEntriesAreAllShown) {
  EXPECT_EQ(StillWaitingLine(Entries(8)),
            "  Still waiting for: [app1 (Health: Progressing) app2 (Health: Progressing) app3 (Health: Progressing) "
            "app4 (Health: Progressing) app5 (Health: Progressing) app6 (Health: Progressing) "
            "app7 (Health: Progressing) app8 (Health: Progressing)]\n");
}

TEST(StillWaitingLineTest, NineEntriesShowCountAndFirstFive) {
  EXPECT_EQ(StillWaitingLine(Entries(9)),
            "  Still waiting for 9 applications (showing first 5): [app1 (Health: Progressing) "
            "app2 (Health: Progressing) app3 (Health: Progressing) app4 (Health: Progressing) "
            "app5 (Health: Progressing)]...\n");
}

TEST(DisplayTextTest, StripsControlsKeepsTextAndReplacesBadBytes) {
  EXPECT_EQ(StripControlCharacters("a\x1b[31mb\r\n\x7f\xc2\x9b" "c"), "a[31mbc");
  EXPECT_EQ(StripControlCharacters("tab\there", /*keep_tabs=*/true), "tab\there");
  EXPECT_EQ(StripControlCharacters("tab\there"), "tabhere");
  EXPECT_EQ(StripControlCharacters("ok ✓"), "ok ✓");
  EXPECT_EQ(StripControlCharacters("bad\xff"), "bad\xEF\xBF\xBD");
}

TEST(KubernetesNameTest, AcceptsObjectNamesRejectsOptionsAndJunk) {
  for (const char* good : {"api", "app-of-apps", "my.app-1", "0x"}) EXPECT_TRUE(IsKubernetesName(good)) << good;
  for (const char* bad : {"", "-n", "--context=x", "Api", "a b", "a/b", "app-", ".app", "a\tb"}) {
    EXPECT_FALSE(IsKubernetesName(bad)) << bad;
  }
  EXPECT_FALSE(IsKubernetesName(std::string(254, 'a')));
}

TEST(KubectlQueriesTest, EveryQueryNamesTheClusterContext) {
  const KubectlQueries queries("k3d-dev");
  const std::vector<std::string> list = queries.ListApplications();
  ASSERT_GE(list.size(), 4u);
  EXPECT_EQ(list[0], "--context");
  EXPECT_EQ(list[1], "k3d-dev");
  EXPECT_EQ(list.back(),
            R"(jsonpath={range .items[*]}{.metadata.name}{"\t"}{.status.health.status}{"\t"}{.status.sync.status}{"\n"}{end})");
  const auto helm = queries.HelmAppOfAppsValues();
  EXPECT_EQ(helm, (std::vector<std::string>{"get", "values", "app-of-apps", "-n", "argocd", "--kube-context",
                                            "k3d-dev"}));
  const auto events = queries.PodEvents("team", "api-0");
  EXPECT_EQ(events[0], "--context");
  EXPECT_EQ(events[5], "events");
}

}  // namespace
}  // namespace nimbrel::chart::argocd
