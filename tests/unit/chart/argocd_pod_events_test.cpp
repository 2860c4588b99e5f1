#include "chart/providers/argocd/display_text.h"
#include "chart/providers/argocd/pod_events.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace nimbrel::chart::argocd {
namespace {

// What kubectl prints for the events query: lastTimestamp, eventTime, reason,
// message. The scheduler writes through the newer event API: its events have
// a null lastTimestamp (printed "null") and an eventTime with microseconds.
const std::string kMixed =
    "2025-03-01T10:00:05Z\t\tPulled\tContainer image pulled\n"
    "null\t2025-03-01T10:00:01.123456Z\tFailedScheduling\t0/3 nodes are available\n"
    "2025-03-01T10:00:09Z\t\tBackOff\tBack-off restarting failed container\n";

TEST(PodEventsTest, NewerEventsTakeTheirEventTimeAndSortByIt) {
  const auto events = ParsePodEvents(kMixed);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].Time, "2025-03-01T10:00:01Z");
  EXPECT_EQ(events[0].Reason, "FailedScheduling");
  EXPECT_EQ(events[1].Reason, "Pulled");
  EXPECT_EQ(events[2].Reason, "BackOff");
  EXPECT_EQ(RecentEventLines(events, 5),
            (std::vector<std::string>{"2025-03-01T10:00:01Z   FailedScheduling   0/3 nodes are available",
                                      "2025-03-01T10:00:05Z   Pulled             Container image pulled",
                                      "2025-03-01T10:00:09Z   BackOff            Back-off restarting failed container"}));
}

TEST(PodEventsTest, OnlyTheNewestAreShownAndAlignedAmongThemselves) {
  std::string output;
  for (int i = 1; i <= 7; ++i) {
    output += "2025-03-01T10:00:0" + std::to_string(i) + "Z\t\t" + (i == 1 ? "VeryLongReasonName" : "R") +
              std::to_string(i) + "\tm" + std::to_string(i) + "\n";
  }
  const auto lines = RecentEventLines(ParsePodEvents(output), 5);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines.front(), "2025-03-01T10:00:03Z   R3   m3");
  EXPECT_EQ(lines.back(), "2025-03-01T10:00:07Z   R7   m7");
}

TEST(PodEventsTest, EventWithoutAnyTimeComesFirst) {
  const auto lines = RecentEventLines(ParsePodEvents("2025-03-01T10:00:05Z\t\tLate\tb\nnull\tnull\tEarly\ta\n"), 5);
  EXPECT_EQ(lines, (std::vector<std::string>{"<unknown>              Early   a", "2025-03-01T10:00:05Z   Late    b"}));
}

TEST(PodEventsTest, BrokenMessageLinesAndControlCharacters) {
  const auto events =
      ParsePodEvents("\n2025-03-01T10:00:05Z\t\tFailed\tfirst line\nsecond\x1b[2J line\n2025-03-01T10:00:06Z\t\tX\ta\tb\n");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].Message, "first line second[2J line");
  EXPECT_EQ(events[1].Message, "a b");  // a tab inside shows as one space
  EXPECT_TRUE(ParsePodEvents("").empty());
  EXPECT_TRUE(RecentEventLines({}, 5).empty());
}

// An event of ten megabytes, or one that goes on over a thousand lines, is
// shown as one line of a sensible width.
TEST(PodEventsTest, HugeEventsAreCut) {
  std::string output = "2025-03-01T10:00:05Z\t\t" + std::string(10 << 20, 'R') + "\t" + std::string(10 << 20, 'm') + "\n";
  for (int i = 0; i < 1000; ++i) output += "more of the message\n";
  const auto lines = RecentEventLines(ParsePodEvents(output), 5);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_LT(lines[0].size(), 3 * kShownColumns + 30);
  EXPECT_NE(lines[0].find(std::string(kShownColumns - 1, 'R') + "…   " + std::string(kShownColumns - 1, 'm') + "…"),
            std::string::npos);
}

}  // namespace
}  // namespace nimbrel::chart::argocd
