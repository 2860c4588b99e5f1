/*
 * Checks the comparison of a release's values, given as JSON, with a local values file in YAML.
 * CompareValues works by dotted paths and reports an entry for each path that differs, giving its
 * kind and whether it is secret. The comparisons are rows of one parameterised test; a separate
 * test covers inputs that cannot be read as a mapping.
 */
#include "status/values_drift.h"

#include <gtest/gtest.h>

#include "support/param_names.h"

namespace nimbrel::status {

// Failures name the entries: "changed a.b (secret)".
void PrintTo(const DriftEntry& entry, std::ostream* out) {
  *out << DriftKindName(entry.Kind) << ' ' << entry.Path << (entry.Secret ? " (secret)" : "");
}

namespace {

struct DriftCase {
  std::string name;
  std::string release_json;
  std::string file_yaml;
  std::vector<DriftEntry> want;
};

class DriftTest : public ::testing::TestWithParam<DriftCase> {};

TEST_P(DriftTest, ComparesByDottedPath) {
  const auto& c = GetParam();
  auto drift = CompareValues(c.release_json, c.file_yaml);
  ASSERT_TRUE(drift) << drift.error().message();
  // Vectors compare in order, so the order of entries counts: deployment precedes registry
  // although both inputs list registry first.
  EXPECT_EQ(*drift, c.want);
}

// Missing and extra are seen from the release: missing is set in the file alone, extra in the
// release alone.
constexpr auto kChanged = DriftKind::kChanged;
constexpr auto kMissing = DriftKind::kMissing;
constexpr auto kExtra = DriftKind::kExtra;

// Mappings are compared through their leaves. With a: 1 in the release and a.b: 1 in the file the
// two paths do not meet, so the result is one extra and one missing entry, not a change. Lists are
// not taken apart: [1, 2] against [1, 3] is one change at l.
INSTANTIATE_TEST_SUITE_P(
    Cases, DriftTest,
    ::testing::Values(
        DriftCase{"same values", R"({"a": {"b": "x", "n": 3}})", "a:\n  b: x\n  n: 3\n", {}},
        DriftCase{"changed text", R"({"a": {"b": "x"}})", "a:\n  b: y\n", {{"a.b", kChanged, false}}},
        DriftCase{"missing from the release", R"({"a": {}})", "a:\n  b: y\n", {{"a.b", kMissing, false}}},
        DriftCase{"extra in the release", R"({"a": {"b": 1, "c": 2}})", "a:\n  b: 1\n", {{"a.c", kExtra, false}}},
        DriftCase{"no values of its own", "null", "a: 1\n", {{"a", kMissing, false}}},
        DriftCase{"empty file", R"({"a": 1})", "", {{"a", kExtra, false}}},
        // Helm reads YAML numbers as floats and booleans only when plain.
        DriftCase{"2 and 2.0 are one number", R"({"n": 2})", "n: 2.0\n", {}},
        DriftCase{"a quoted number is a text", R"({"n": 2})", "n: \"2\"\n", {{"n", kChanged, false}}},
        DriftCase{"plain true is a boolean", R"({"on": true})", "on: true\n", {}},
        DriftCase{"a quoted true is a text", R"({"on": true})", "on: \"true\"\n", {{"on", kChanged, false}}},
        DriftCase{"null equals null", R"({"x": null})", "x: ~\n", {}},
        DriftCase{"lists compare whole", R"({"l": [1, 2]})", "l: [1, 3]\n", {{"l", kChanged, false}}},
        DriftCase{"same lists", R"({"l": [{"a": 1}]})", "l:\n  - a: 1\n", {}},
        DriftCase{
            "a mapping turned scalar", R"({"a": 1})", "a:\n  b: 1\n", {{"a", kExtra, false}, {"a.b", kMissing, false}}},
        DriftCase{"secrets are marked",
                  R"({"registry": {"docker": {"password": "old"}}, "deployment": {"oss": {"ingress": {"ngrok":
                     {"credentials": {"authtoken": "t1"}}}}}})",
                  "registry:\n  docker:\n    password: new\n"
                  "deployment:\n  oss:\n    ingress:\n      ngrok:\n        credentials:\n          authtoken: t2\n",
                  {{"deployment.oss.ingress.ngrok.credentials.authtoken", kChanged, true},
                   {"registry.docker.password", kChanged, true}}}),
    testing::NameFrom(&DriftCase::name));

// Broken JSON, broken YAML and a top-level list on either side are errors, whereas "null" and an
// empty file count as having no values.
TEST(DriftErrorsTest, UnreadableInputsAreErrors) {
  EXPECT_FALSE(CompareValues("not json", "a: 1\n"));
  EXPECT_FALSE(CompareValues("[1]", "a: 1\n"));
  EXPECT_FALSE(CompareValues("{}", "a: [\n"));
  EXPECT_FALSE(CompareValues("{}", "- a\n- b\n"));
}

}  // namespace
}  // namespace nimbrel::status
