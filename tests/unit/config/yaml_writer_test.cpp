/*
 * Checks that EmitYaml writes a Value tree in one fixed layout and that the text reads back
 * through Parse with the same meaning. A table of texts covers the choice between plain,
 * double-quoted and literal block form; the single tests after it cover indentation and key order,
 * scalar notation, the empty tree, tags and very long keys. Apart from the long-key test, the
 * output is compared byte for byte, so a change of layout shows up here even when the YAML still
 * means the same.
 */
#include <gtest/gtest.h>

#include "config/yaml_writer.h"
#include "config_test_support.h"

#include "support/param_names.h"

namespace nimbrel::config {
namespace {

using testing::Parse;

// A text under key "v": how it is written, and that it reads back as itself.
struct QuoteCase {
  // May hold a NUL character, in which case the row has to build the string with an explicit
  // length or it would end at the NUL.
  std::string text;
  std::string written;  // the value part after "v: "
};

class TextQuoting : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(TextQuoting, WritesTextsSoTheyReadBackAsTexts) {
  const QuoteCase& c = GetParam();
  Value tree = Value::Mapping();
  tree.Set("v", Value::Text(c.text));
  std::string yaml = EmitYaml(tree);
  // The final newline belongs to the document and is left out of the table. For "a\nb\n" the row
  // ends in "b", and this newline completes the block's last line.
  EXPECT_EQ(yaml, "v: " + c.written + "\n");
  Value back = Parse(yaml);
  ASSERT_NE(back.Find("v"), nullptr);
  // Checked apart from the characters, because these could match while the type was lost: an
  // unquoted yes would come back as a boolean.
  EXPECT_TRUE(back.Find("v")->IsText());
  EXPECT_EQ(back.Find("v")->scalar(), c.text);
}

// The block header records the trailing newlines: "|-" for none, "|" for one, "|+" for more. A
// first line that is empty or starts with a space, or a carriage return anywhere, leads to double
// quotes instead. An unquoted 1:20 would be the base-60 number 80 in YAML 1.1. A backslash stays
// plain because it escapes nothing outside double quotes.
INSTANTIATE_TEST_SUITE_P(
    YamlOneOneSpecials, TextQuoting,
    ::testing::Values(
        // Plain where nothing else can be read.
        QuoteCase{"main", "main"}, QuoteCase{"feature/x-1", "feature/x-1"}, QuoteCase{"a b", "a b"},
        QuoteCase{"https://example.com/a?b=c", "https://example.com/a?b=c"}, QuoteCase{"k3d-dev", "k3d-dev"},
        QuoteCase{"ünïcode", "ünïcode"},
        // Booleans of YAML 1.1 in any case form.
        QuoteCase{"true", "\"true\""}, QuoteCase{"False", "\"False\""}, QuoteCase{"yes", "\"yes\""},
        QuoteCase{"YES", "\"YES\""}, QuoteCase{"yEs", "\"yEs\""}, QuoteCase{"on", "\"on\""},
        QuoteCase{"Off", "\"Off\""}, QuoteCase{"no", "\"no\""}, QuoteCase{"y", "\"y\""}, QuoteCase{"N", "\"N\""},
        // Nulls.
        QuoteCase{"null", "\"null\""}, QuoteCase{"NULL", "\"NULL\""}, QuoteCase{"~", "\"~\""},
        QuoteCase{"", "\"\""},
        // Numbers in any notation.
        QuoteCase{"123", "\"123\""}, QuoteCase{"-7", "\"-7\""}, QuoteCase{"+7", "\"+7\""},
        QuoteCase{"0x1F", "\"0x1F\""}, QuoteCase{"0o17", "\"0o17\""}, QuoteCase{"017", "\"017\""},
        QuoteCase{"0b101", "\"0b101\""}, QuoteCase{"1e3", "\"1e3\""}, QuoteCase{"1.5", "\"1.5\""},
        QuoteCase{".5", "\".5\""}, QuoteCase{".inf", "\".inf\""}, QuoteCase{"-.Inf", "\"-.Inf\""},
        QuoteCase{".NaN", "\".NaN\""}, QuoteCase{"1_000", "\"1_000\""}, QuoteCase{"1:20", "\"1:20\""},
        QuoteCase{"190:20:30.15", "\"190:20:30.15\""},
        // Dates and times.
        QuoteCase{"2024-01-01", "\"2024-01-01\""}, QuoteCase{"2001-12-14t21:59:43.10-05:00", "\"2001-12-14t21:59:43.10-05:00\""},
        QuoteCase{"2001-12-14 21:59:43.10 -5", "\"2001-12-14 21:59:43.10 -5\""},
        // Merge and value keys.
        QuoteCase{"<<", "\"<<\""}, QuoteCase{"=", "\"=\""},
        // White space at either end.
        QuoteCase{" lead", "\" lead\""}, QuoteCase{"trail ", "\"trail \""}, QuoteCase{"\ttab", "\"\\ttab\""},
        // Indicator characters.
        QuoteCase{"- item", "\"- item\""}, QuoteCase{"-", "\"-\""}, QuoteCase{"? q", "\"? q\""},
        QuoteCase{": c", "\": c\""}, QuoteCase{"a: b", "\"a: b\""}, QuoteCase{"a #b", "\"a #b\""},
        QuoteCase{"ends:", "\"ends:\""}, QuoteCase{"#c", "\"#c\""}, QuoteCase{"&a", "\"&a\""},
        QuoteCase{"*a", "\"*a\""}, QuoteCase{"!t", "\"!t\""}, QuoteCase{"|x", "\"|x\""}, QuoteCase{">x", "\">x\""},
        QuoteCase{"'q'", "\"'q'\""}, QuoteCase{"\"q\"", "\"\\\"q\\\"\""}, QuoteCase{"%x", "\"%x\""},
        QuoteCase{"@x", "\"@x\""}, QuoteCase{"`x", "\"`x\""}, QuoteCase{"[a]", "\"[a]\""},
        QuoteCase{"{a}", "\"{a}\""}, QuoteCase{"a,b", "\"a,b\""}, QuoteCase{"back\\slash", "back\\slash"},
        // Characters a reader will not take as they are.
        QuoteCase{"bell\a", "\"bell\\x07\""}, QuoteCase{std::string("nul\0x", 5), "\"nul\\0x\""}, QuoteCase{"cr\r", "\"cr\\r\""},
        QuoteCase{"nel\u0085", "\"nel\\x85\""}, QuoteCase{"ls\u2028", "\"ls\\u2028\""}, QuoteCase{"bom\ufeff", "\"bom\\uFEFF\""},
        // Multi-line texts: literal blocks where they read back exactly.
        QuoteCase{"a\nb", "|-\n    a\n    b"}, QuoteCase{"a\nb\n", "|\n    a\n    b"},
        QuoteCase{"a\n\nb\n\n", "|+\n    a\n\n    b\n"}, QuoteCase{"a\n  indented\n", "|\n    a\n      indented"},
        QuoteCase{" lead\nx", "\" lead\\nx\""}, QuoteCase{"\n", "\"\\n\""}, QuoteCase{"\nx", "\"\\nx\""},
        QuoteCase{"a\r\nb", "\"a\\r\\nb\""}),
    nimbrel::testing::NameFrom(&QuoteCase::text));

// Flow collections come back as blocks, except empty ones, which stay {} and []. Keys are sorted
// on each level while list items keep their order. A collection inside a list item starts on the
// dash's own line, so its further lines sit two columns after the dash, not four. The null written
// as ~ comes out as null.
TEST(YamlWriter, LaysOutBlocksWithFourSpacesAndSortedKeys) {
  Value tree = Parse(
      "zeta: 1\n"
      "alpha:\n  b: [x, {k: v, j: 2}]\n  a: {}\n  c: []\n"
      "list:\n- - nested\n  - 2\n- m: 1\n  n: ~\n");
  EXPECT_EQ(EmitYaml(tree),
            "alpha:\n"
            "    a: {}\n"
            "    b:\n"
            "        - x\n"
            "        - j: 2\n"
            "          k: v\n"
            "    c: []\n"
            "list:\n"
            "    - - nested\n"
            "      - 2\n"
            "    - m: 1\n"
            "      n: null\n"
            "zeta: 1\n");
}

// The keys are already in sorted order, so output and input can be equal. Values keep their
// spelling: 0x1F is not turned into 31.
TEST(YamlWriter, KeepsPlainScalarsInTheirNotation) {
  const std::string yaml =
      "bin: 0b101\n"
      "bool: yes\n"
      "date: 2024-01-01\n"
      "float: 1e3\n"
      "hex: 0x1F\n"
      "inf: -.inf\n"
      "octal: 0o17\n"
      "sexagesimal: 1:20\n"
      "under: 1_000\n";
  EXPECT_EQ(EmitYaml(Parse(yaml)), yaml);
}

// An empty document would read back as null, so the empty mapping needs its braces.
TEST(YamlWriter, WritesAnEmptyTreeAsAnEmptyMapping) { EXPECT_EQ(EmitYaml(Value::Mapping()), "{}\n"); }

// Sorting goes by the key's text without its tag: "!key k" lands between i and local.
TEST(YamlWriter, KeepsExplicitTags) {
  const std::string yaml =
      "!!str 5: key\n!key k: v\nb: !!binary aGVsbG8=\ni: !!int \"5\"\nlocal: !thing x\ns: !!set\n    a: null\n";
  Value tree = Parse(yaml);
  // A string tag says what quoting says already.
  EXPECT_EQ(EmitYaml(tree),
            "\"5\": key\nb: !!binary aGVsbG8=\ni: !!int \"5\"\n!key k: v\nlocal: !thing x\ns: !!set\n    a: null\n");
  EXPECT_EQ(Parse(EmitYaml(tree)), tree);
}

TEST(YamlWriter, WritesVeryLongKeysAsExplicitKeys) {
  Value tree = Value::Mapping();
  // YAML allows at most 1024 characters for a key written without the "? " indicator, so 1500 is
  // past the limit.
  std::string key(1500, 'k');
  tree.Set(key, Value::Text("v"));
  std::string yaml = EmitYaml(tree);
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix check.
  EXPECT_EQ(yaml.rfind("? ", 0), 0u);
  EXPECT_EQ(Parse(yaml), tree);
}

}  // namespace
}  // namespace nimbrel::config
