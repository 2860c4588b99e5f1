/*
 * Tests the steps between kubectl's raw listing and the text a user sees. ParseApplicationListing
 * turns tab-separated lines into applications, Classify sorts them into ready and not ready, and
 * NotReadyEntry and StillWaitingLine word the result. Decisions are made on the text exactly as
 * printed, while ForDisplay cleans and shortens only what is shown. The last tests cover the other
 * direction: which names may become kubectl arguments and how the queries are put together.
 */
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
  // Stops here on a different size, because the loop indexes want by positions of got.
  ASSERT_EQ(got.size(), GetParam().want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].Name, GetParam().want[i].Name) << i;
    EXPECT_EQ(got[i].Health, GetParam().want[i].Health) << i;
    EXPECT_EQ(got[i].Sync, GetParam().want[i].Sync) << i;
  }
}

// A line needs two tabs to count: "api\tProgressing\t" is kept with an Unknown sync status,
// "api\tHealthy" is dropped. Blanks are therefore trimmed from each field after the split;
// trimming the whole line first would remove the last tab and lose the application.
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
        // Decided on as printed: cleaned only where shown.
        ListingCase{"ControlCharactersKept",
                    "ev\x1b[2Jil\tHeal\x07thy\tSyn\x1b" "ced\n",
                    {{"ev\x1b[2Jil", "Heal\x07thy", "Syn\x1b" "ced"}}}),
    [](const auto& param_info) { return param_info.param.name; });

struct EntryCase {
  std::string name;
  Application app;
  std::string want;
};

void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class NotReadyEntryTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(NotReadyEntryTest, Formats) { EXPECT_EQ(NotReadyEntry(GetParam().app), GetParam().want); }

// When only one of the two statuses is wrong, the entry names it with a label; when both are wrong
// it shows health/sync without labels. The comparison is exact, so "healthy" in lower case is not
// ready.
INSTANTIATE_TEST_SUITE_P(
    Statuses, NotReadyEntryTest,
    ::testing::Values(EntryCase{"OutOfSyncOnly", {"a", "Healthy", "OutOfSync"}, "a (Sync: OutOfSync)"},
                      EntryCase{"HealthOnly", {"a", "Progressing", "Synced"}, "a (Health: Progressing)"},
                      EntryCase{"Both", {"a", "Degraded", "OutOfSync"}, "a (Degraded/OutOfSync)"},
                      EntryCase{"CaseSensitive", {"a", "healthy", "Synced"}, "a (Health: healthy)"},
                      EntryCase{"Unknowns", {"a", "Unknown", "Unknown"}, "a (Unknown/Unknown)"}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(ClassifyTest, CountsReadyHealthyAndNotReady) {
  // b is in both lists: Healthy, but not ready because it is OutOfSync. Ready is therefore 2 (a
  // and d) while HealthyCount is 3.
  const auto readiness = Classify({{"a", "Healthy", "Synced"},
                                   {"b", "Healthy", "OutOfSync"},
                                   {"c", "Missing", "OutOfSync"},
                                   {"d", "Healthy", "Synced"}});
  EXPECT_EQ(readiness.Ready, 2);
  EXPECT_EQ(readiness.HealthyCount, 3u);
  EXPECT_EQ(readiness.HealthyApps, (std::vector<std::string>{"a", "b", "d"}));
  EXPECT_EQ(readiness.NotReadyCount, 2u);
  EXPECT_EQ(readiness.NotReadyApps, (std::vector<std::string>{"b (Sync: OutOfSync)", "c (Missing/OutOfSync)"}));
  EXPECT_FALSE(readiness.AllReady(4));
}

// A status that only looks right once its control characters are gone is
// not ready: the terminal shows it cleaned, the decision saw it as printed.
TEST(ClassifyTest, DecidesOnTheTextAsPrintedAndShowsItCleaned) {
  // The literal is split before "ced" because c, e and d are hex digits and would be read as part
  // of the \x1b escape.
  const auto readiness = Classify({{"api", "Heal\x07thy", "Synced"}, {"web\x1b]0;x\x07", "Healthy", "Syn\x1b" "ced"}});
  EXPECT_EQ(readiness.Ready, 0);
  EXPECT_FALSE(readiness.AllReady(2));
  EXPECT_EQ(readiness.NotReadyApps,
            (std::vector<std::string>{"api (Health: Healthy)", "web]0;x (Sync: Synced)"}));
}

TEST(ClassifyTest, NothingListedIsNeverAllReady) {
  // Zero ready out of zero expected must not count as done. A failed kubectl call also yields an
  // empty listing, and it would otherwise end the wait with success.
  EXPECT_FALSE(Classify({}).AllReady(0));
  EXPECT_TRUE(Classify({{"a", "Healthy", "Synced"}}).AllReady(1));
}

// `count` applications still progressing, after a ready one.
Readiness Progressing(int count) {
  // The ready application comes first to show that it takes no place in the list of those still
  // waited for.
  std::vector<Application> apps{{"ready", "Healthy", "Synced"}};
  for (int i = 1; i <= count; ++i) apps.push_back({"app" + std::to_string(i), "Progressing", "Synced"});
  return Classify(apps);
}

// Eight is the longest list shown in full; from nine on the line gives the count and the first
// five.
TEST(StillWaitingLineTest, EightEntriesAreAllShown) {
  EXPECT_EQ(StillWaitingLine(Progressing(8)),
            "  Still waiting for: [app1 (Health: Progressing) app2 (Health: Progressing) app3 (Health: Progressing) "
            "app4 (Health: Progressing) app5 (Health: Progressing) app6 (Health: Progressing) "
            "app7 (Health: Progressing) app8 (Health: Progressing)]\n");
}

TEST(StillWaitingLineTest, NineEntriesShowCountAndFirstFive) {
  EXPECT_EQ(StillWaitingLine(Progressing(9)),
            "  Still waiting for 9 applications (showing first 5): [app1 (Health: Progressing) "
            "app2 (Health: Progressing) app3 (Health: Progressing) app4 (Health: Progressing) "
            "app5 (Health: Progressing)]...\n");
}

TEST(StillWaitingLineTest, ThousandsOfEntriesCostOnlyWhatIsShown) {
  const Readiness readiness = Progressing(100000);
  EXPECT_EQ(readiness.NotReadyCount, 100000u);
  // NotReadyApps stops growing at the eight entries the longest full list can need, while
  // NotReadyCount goes on counting. The line takes its number from the count.
  EXPECT_LE(readiness.NotReadyApps.size(), 8u);
  EXPECT_EQ(StillWaitingLine(readiness).rfind("  Still waiting for 100000 applications (showing first 5): [app1 ", 0),
            0u);
}

TEST(DisplayTextTest, StripsControlsKeepsTextReplacesBadBytesAndCuts) {
  // Dropped are the escape byte, carriage return, line feed, DEL and the two-byte UTF-8 form of
  // the control character U+009B. The printable rest of the colour sequence, "[31m", stays.
  EXPECT_EQ(ForDisplay("a\x1b[31mb\r\n\x7f\xc2\x9b" "c"), "a[31mbc");
  EXPECT_EQ(ForDisplay("tab\there"), "tab here");
  EXPECT_EQ(ForDisplay("ok ✓"), "ok ✓");
  // A byte that is not valid UTF-8 becomes the replacement character U+FFFD, three bytes long.
  EXPECT_EQ(ForDisplay("bad\xff"), "bad\xEF\xBF\xBD");
  // Text of exactly the full width is not cut.
  EXPECT_EQ(ForDisplay(std::string(kShownColumns, 'x')), std::string(kShownColumns, 'x'));
  // Ten megabytes of name, tabs or control characters show as one short line.
  for (const std::string& huge : {std::string(10 << 20, 'x'), std::string(10 << 20, '\t') + "x",
                                  std::string(10 << 20, '\a') + "shown"}) {
    const std::string shown = ForDisplay(huge);
    // The limit is in columns, the size in bytes: a cut text has kShownColumns - 1 characters and
    // an ellipsis of three bytes, which makes kShownColumns + 2.
    EXPECT_LE(shown.size(), kShownColumns + 2);
  }
  // Removed characters use up none of the width, so text behind millions of them still appears.
  EXPECT_EQ(ForDisplay(std::string(10 << 20, '\a') + "shown"), "shown");
  EXPECT_EQ(ForDisplay(std::string(300, 'x')), std::string(kShownColumns - 1, 'x') + "…");
}

TEST(KubernetesNameTest, AcceptsObjectNamesRejectsOptionsAndJunk) {
  for (const char* good : {"api", "app-of-apps", "my.app-1", "0x"}) EXPECT_TRUE(IsKubernetesName(good)) << good;
  for (const char* bad : {"", "-n", "--context=x", "Api", "a b", "a/b", "app-", ".app", "a\tb"}) {
    EXPECT_FALSE(IsKubernetesName(bad)) << bad;
  }
  // One character above the 253 that a Kubernetes object name may have.
  EXPECT_FALSE(IsKubernetesName(std::string(254, 'a')));
}

TEST(KubectlQueriesTest, EveryQueryNamesTheClusterContext) {
  const KubectlQueries queries("k3d-dev");
  const std::vector<std::string> list = queries.ListApplications();
  // Guards the fixed positions read below.
  ASSERT_GE(list.size(), 4u);
  EXPECT_EQ(list[0], "--context");
  EXPECT_EQ(list[1], "k3d-dev");
  // In the raw string \t and \n stay as backslash escapes for kubectl to interpret. The order
  // name, health, sync is the one ParseApplicationListing expects.
  EXPECT_EQ(list.back(),
            R"(jsonpath={range .items[*]}{.metadata.name}{"\t"}{.status.health.status}{"\t"}{.status.sync.status}{"\n"}{end})");
  // helm calls the option --kube-context, where kubectl has --context.
  const auto helm = queries.HelmAppOfAppsValues();
  EXPECT_EQ(helm, (std::vector<std::string>{"get", "values", "app-of-apps", "-n", "argocd", "--kube-context",
                                            "k3d-dev"}));
  const auto events = queries.PodEvents("team", "api-0");
  EXPECT_EQ(events[0], "--context");
  EXPECT_EQ(events[5], "events");
}

}  // namespace
}  // namespace nimbrel::chart::argocd
