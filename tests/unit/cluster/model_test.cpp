/*
 * Checks the small building blocks of the cluster code: its error types, the rules for names and
 * kube contexts, timestamps, and the status and age texts shown to users. Everything is plain
 * values in and out, with no commands or files. A Timestamp pairs an instant with the offset it
 * was written in. Equality looks at both parts, while ordering, the zero test and ages go by the
 * instant alone, and several tests below depend on that difference.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cluster/models/cluster_errors.h"
#include "cluster/models/cluster_name.h"
#include "cluster/models/cluster_status_text.h"
#include "cluster/models/timestamp.h"

#include "support/param_names.h"

namespace nimbrel::cluster {
namespace {

using namespace std::chrono;

TEST(ClusterErrors, MessagesAndFields) {
  const auto empty_name = NewInvalidConfigError("name", "", "cluster name cannot be empty");
  // The two spaces are right: the value stands between the colon and the bracket, and here it is
  // empty.
  EXPECT_EQ(empty_name.message(), "invalid cluster config - name:  (cluster name cannot be empty)");
  // The value may be a number as well as text, and is written out in the message.
  const auto zero_nodes = NewInvalidConfigError("nodeCount", 0, "node count must be at least 1");
  EXPECT_EQ(zero_nodes.message(), "invalid cluster config - nodeCount: 0 (node count must be at least 1)");
  ASSERT_NE(shared::kind_of<ErrInvalidClusterConfig>(zero_nodes), nullptr);
  EXPECT_EQ(shared::kind_of<ErrInvalidClusterConfig>(zero_nodes)->Field, "nodeCount");

  EXPECT_EQ(NewProviderNotFoundError("gke").message(), "no provider available for cluster type 'gke'");
  const auto not_found = NewClusterNotFoundError("demo");
  EXPECT_EQ(not_found.message(), "cluster 'demo' not found");
  EXPECT_EQ(shared::as<ErrClusterNotFound>(not_found)->Name, "demo");
  EXPECT_EQ(not_found.cause(), nullptr);
}

TEST(ClusterErrors, OperationErrorWrapsItsCause) {
  const shared::Error cause = NewClusterNotFoundError("demo");
  const auto err = NewClusterOperationError("status", "demo", cause);
  EXPECT_EQ(err.message(), "cluster status operation failed for 'demo': cluster 'demo' not found");
  ASSERT_NE(err.cause(), nullptr);
  // The wrapper keeps the original error itself, not just its text, so a later comparison with
  // that error still succeeds.
  EXPECT_TRUE(err.cause()->same(cause));
  EXPECT_TRUE(shared::is(err, cause));
  // Type tests see through the wrapper.
  EXPECT_NE(shared::as<ErrClusterNotFound>(err), nullptr);
  EXPECT_EQ(shared::kind_of<ErrClusterOperation>(err)->Operation, "status");
  // A fixed name that differs from the C++ type's name, so renaming the class must not change it.
  EXPECT_EQ(err.type_name(), "*models.ErrClusterOperation");
}

struct NameCase {
  std::string name;
  std::string error;  // empty = valid
};

class ValidateClusterNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ValidateClusterNameTest, Rule) {
  const auto result = ValidateClusterName(GetParam().name);
  if (GetParam().error.empty()) {
    EXPECT_TRUE(result) << result.error().message();
  } else {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), GetParam().error);
  }
}

// Follows the quoted name in messages for names of two or more characters. A single bad character
// gets a shorter sentence of its own, as the table shows.
const std::string kShapeRule =
    "is invalid: must contain only letters, numbers, and hyphens, and must start and end with an alphanumeric "
    "character";

// Surrounding white space is trimmed before the checks: 64 letters between two spaces are reported
// as 64 characters, not 66, and a padded name passes. A length of 63 is the last one allowed.
// Letters means ASCII letters, so the accented name fails the shape rule.
INSTANTIATE_TEST_SUITE_P(
    Table, ValidateClusterNameTest,
    ::testing::Values(
        NameCase{"demo", ""}, NameCase{"a", ""}, NameCase{"7", ""}, NameCase{"my-cluster-2", ""},
        NameCase{"  padded\t", ""}, NameCase{std::string(63, 'x'), ""},
        NameCase{"", "cluster name cannot be empty or contain only whitespace"},
        NameCase{" \t\n", "cluster name cannot be empty or contain only whitespace"},
        NameCase{std::string(64, 'x'), "cluster name is too long: 64 characters (max 63)"},
        NameCase{" " + std::string(64, 'x') + " ", "cluster name is too long: 64 characters (max 63)"},
        NameCase{"_", "cluster name '_' is invalid: must be an alphanumeric character"},
        NameCase{"-", "cluster name '-' is invalid: must be an alphanumeric character"},
        NameCase{"-demo", "cluster name '-demo' " + kShapeRule}, NameCase{"demo-", "cluster name 'demo-' " + kShapeRule},
        NameCase{"my_cluster", "cluster name 'my_cluster' " + kShapeRule},
        NameCase{"my cluster", "cluster name 'my cluster' " + kShapeRule},
        NameCase{"démo", "cluster name 'démo' " + kShapeRule},
        NameCase{"a\nservers: 9", "cluster name 'a\nservers: 9' " + kShapeRule}),
    nimbrel::testing::NameFrom(&NameCase::name));

// The one kube-context builder: exactly the valid names, nothing trimmed.
TEST(KubeContext, OnlyExactlyValidNamesGetAContext) {
  struct Case {
    std::string name;
    std::string want;  // the context, or the error's text
    bool valid;
  };
  const std::vector<Case> cases = {
      {"demo", "k3d-demo", true},
      {"a", "k3d-a", true},
      {std::string(63, 'x'), "k3d-" + std::string(63, 'x'), true},
      {"", "invalid cluster name \"\": cluster name cannot be empty or contain only whitespace", false},
      {" demo", "invalid cluster name \" demo\": cluster name has surrounding white space", false},
      {"demo\t", "invalid cluster name \"demo\\t\": cluster name has surrounding white space", false},
      {"my cluster", "invalid cluster name \"my cluster\": cluster name 'my cluster' " + kShapeRule, false},
      {std::string(64, 'x'),
       "invalid cluster name \"" + std::string(64, 'x') + "\": cluster name is too long: 64 characters (max 63)",
       false},
      {"--context=prod", "invalid cluster name \"--context=prod\": cluster name '--context=prod' " + kShapeRule,
       false},
  };
  for (const Case& c : cases) {
    const auto context = KubeContext(c.name);
    // Has to stop the test on a mismatch, because the next line reads either the value or the
    // error according to c.valid.
    ASSERT_EQ(context.has_value(), c.valid) << c.name;
    EXPECT_EQ(c.valid ? *context : context.error().message(), c.want);
  }
}

// Builds the instant in UTC by adding the time of day to midnight of the date. Nothing is checked,
// so the arguments must form a real date.
Timestamp::Instant At(int y, unsigned mo, unsigned d, int h, int mi, int s, int micros = 0) {
  return Timestamp::Instant{sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s} +
                   microseconds{micros}};
}

struct TimeCase {
  std::string text;
  bool ok;
  // Compared only when ok is true; the failing rows leave it at its default.
  Timestamp want;
};

// The offset is subtracted to get the instant: 08:30 at -01:30 is 10:00 UTC. Digits past the
// microsecond are cut, not rounded, so .999999999 becomes 999999 microseconds and does not spill
// into the next second. The row for year 9999 has an instant in year 10000, 23:59 after the
// written time, which the type must still hold. An offset of +00:00 equals Z, and 24 hours is too
// much.
TEST(ParseRFC3339, Table) {
  const TimeCase cases[] = {
      {"2024-05-01T10:00:00Z", true, At(2024, 5, 1, 10, 0, 0)},
      {"2024-05-01T12:00:00+02:00", true, {At(2024, 5, 1, 10, 0, 0), hours{2}}},
      {"2024-05-01T08:30:00-01:30", true, {At(2024, 5, 1, 10, 0, 0), -minutes{90}}},
      {"2024-05-01T10:00:00+00:00", true, At(2024, 5, 1, 10, 0, 0)},
      {"2024-05-01T10:00:00.5Z", true, At(2024, 5, 1, 10, 0, 0, 500000)},
      {"2024-05-01T10:00:00.123456789Z", true, At(2024, 5, 1, 10, 0, 0, 123456)},
      {"2024-05-01t10:00:00z", true, At(2024, 5, 1, 10, 0, 0)},
      {"2024-02-29T00:00:00Z", true, At(2024, 2, 29, 0, 0, 0)},
      {"0001-01-01T00:00:00Z", true, ZeroTimestamp()},
      {"9999-12-31T23:59:59.999999999-23:59", true,
       {At(9999, 12, 31, 23, 59, 59, 999999) + hours{23} + minutes{59}, -(hours{23} + minutes{59})}},
      {"", false, {}},
      {"2024-05-01", false, {}},
      {"2024-05-01T10:00:00", false, {}},  // no offset
      {"2024-05-01 10:00:00Z", false, {}},
      {"2024-13-01T10:00:00Z", false, {}},
      {"2023-02-29T10:00:00Z", false, {}},
      {"2024-05-01T24:00:00Z", false, {}},
      {"2024-05-01T10:00:60Z", false, {}},
      {"2024-05-01T10:00:00.Z", false, {}},
      {"2024-05-01T10:00:00+0200", false, {}},
      {"2024-05-01T10:00:00+24:00", false, {}},
      {"2024-05-01T10:00:00Zjunk", false, {}},
      {"+024-05-01T10:00:00Z", false, {}},
      {"yesterday", false, {}},
  };
  for (const auto& c : cases) {
    const auto got = ParseRFC3339(c.text);
    EXPECT_EQ(got.has_value(), c.ok) << c.text;
    // The check above doesn't stop the test, so this guards against reading a value that isn't
    // there.
    if (c.ok && got) {
      EXPECT_EQ(*got, c.want) << c.text;
    }
  }
}

// A fraction is written with six digits, or left out when it is zero. Only texts already in that
// form come back unchanged, which is why the round-trip samples have either six digits or none.
TEST(FormatRFC3339, RoundTrips) {
  EXPECT_EQ(FormatRFC3339(At(2024, 5, 1, 10, 0, 0)), "2024-05-01T10:00:00Z");
  EXPECT_EQ(FormatRFC3339(At(2024, 5, 1, 10, 0, 0, 250)), "2024-05-01T10:00:00.000250Z");
  EXPECT_EQ(FormatRFC3339(ZeroTimestamp()), "0001-01-01T00:00:00Z");
  // The offset read is the offset written, and so is the wall-clock time.
  for (const std::string text : {"2024-12-31T23:59:59+02:00", "2024-05-01T04:30:00.250000-05:30",
                                 "0001-01-01T00:00:00-23:59", "2024-05-01T10:00:00Z"}) {
    const auto parsed = ParseRFC3339(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(FormatRFC3339(*parsed), text);
  }
}

TEST(Timestamp, ZeroAndOrderFollowTheInstant) {
  const auto noon_utc = ParseRFC3339("2024-05-01T12:00:00Z");
  const auto noon_berlin = ParseRFC3339("2024-05-01T12:00:00+02:00");  // 10:00 UTC
  ASSERT_TRUE(noon_utc && noon_berlin);
  EXPECT_TRUE(Before(*noon_berlin, *noon_utc));
  EXPECT_FALSE(Before(*noon_utc, *noon_berlin));
  // Both are 10:00 UTC, yet they differ because equality includes the offset.
  EXPECT_NE(*ParseRFC3339("2024-05-01T12:00:00+02:00"), *ParseRFC3339("2024-05-01T10:00:00Z"));
  // Two in the morning at +02:00 is midnight UTC, the zero instant, so the offset doesn't hide it.
  EXPECT_TRUE(IsZero(*ParseRFC3339("0001-01-01T02:00:00+02:00")));
}

// Equal numbers are not enough: 0/0 has no running server and is partial. Text that isn't two
// counts is shown as it stands and never called ready.
TEST(StatusText, ReadyOnlyWhenEveryServerRuns) {
  const std::pair<std::string, std::string> cases[] = {
      {"1/1", "Ready (1/1)"},   {"3/3", "Ready (3/3)"},     {"0/1", "Partial (0/1)"},
      {"1/3", "Partial (1/3)"}, {"0/0", "Partial (0/0)"},   {"", "Partial ()"},
      {"x/y", "Partial (x/y)"}, {"1/1/1", "Partial (1/1/1)"},
  };
  for (const auto& [status, want] : cases) EXPECT_EQ(StatusText(status), want) << status;
}

// The unit is chosen from the exact span and the number is rounded afterwards: 23 hours 58 minutes
// is still counted in hours and shows as 24.0, while a full 24 hours becomes 1 day. Minutes go to
// the nearest, so 29 seconds give 0 and 31 give 1. A creation time in the future gives a negative
// age, not an error.
TEST(AgeText, Table) {
  const Timestamp::Instant now = At(2024, 5, 10, 12, 0, 0);
  const std::pair<Timestamp, std::string> cases[] = {
      {ZeroTimestamp(), "Unknown"},
      {now - seconds{29}, "0 minutes ago"},
      {now - seconds{31}, "1 minutes ago"},
      {now - minutes{59}, "59 minutes ago"},
      {now - minutes{90}, "1.5 hours ago"},
      {now - hours{23} - minutes{58}, "24.0 hours ago"},
      {now - hours{24}, "1 days ago"},
      {now - hours{49}, "2 days ago"},
      {now + minutes{5}, "-5 minutes ago"},
  };
  for (const auto& [created, want] : cases) EXPECT_EQ(AgeText(created, now), want) << want;
  // Elapsed time is between instants: the offset a time was written in does not matter.
  EXPECT_EQ(AgeText(*ParseRFC3339("2024-05-10T13:30:00+02:00"), now), "30 minutes ago");
}

}  // namespace
}  // namespace nimbrel::cluster
