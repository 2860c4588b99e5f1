/*
 * Checks that YAML text read by ParseYaml and written by EmitYaml keeps its data, and that the
 * reader refuses malformed or oversized input with a telling message. Each fixture goes through
 * two tests: one reads the written text back with the same reader, the other hands it to Python's
 * YAML library, which can catch a mistake that reader and writer share. Further tests use inline
 * text to pin scalar kinds, escapes and the error for each refused document.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/yaml_reader.h"
#include "config/yaml_writer.h"
#include "config_test_support.h"

namespace nimbrel::config {
namespace {

namespace fs = std::filesystem;
using testing::InTempDir;
using testing::Repeat;

const fs::path kFixtures = fs::path(NIMBREL_UNIT_TEST_DIR) / "config" / "fixtures";

// Asks Debian's python3-yaml whether two files hold the same data. The
// second reader is the point: it reads YAML 1.1 the way Helm does.
int PythonCompare(const fs::path& a, const fs::path& b) {
  // The shell gets the script in single quotes, so it uses only double quotes itself, and neither
  // path may hold a single quote. Exit code 3 means the data differ, which keeps it apart from the
  // 1 Python gives for an uncaught exception such as a parse error.
  std::string cmd = "/usr/bin/python3 -c 'import sys, yaml\n"
                    "a = yaml.safe_load(open(sys.argv[1], \"rb\"))\n"
                    "b = yaml.safe_load(open(sys.argv[2], \"rb\"))\n"
                    "sys.exit(0 if a == b else 3)' '" +
                    a.string() + "' '" + b.string() + "'";
  int status = std::system(cmd.c_str());
  // system() returns a wait status, not the exit code; -1 stands for a command that did not exit
  // normally.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// WithParamInterface rather than TestWithParam, because InTempDir already brings in
// ::testing::Test and a second copy of that base would be ambiguous.
class RoundTrip : public InTempDir, public ::testing::WithParamInterface<std::string> {};

TEST_P(RoundTrip, LoadWriteLoadGivesTheSameTree) {
  std::string original = ReadFile((kFixtures / GetParam()).string());
  auto first = ParseYaml(original);
  ASSERT_TRUE(first) << first.error().message();
  std::string written = EmitYaml(*first);
  auto second = ParseYaml(written);
  ASSERT_TRUE(second) << second.error().message() << "\n" << written;
  EXPECT_EQ(*first, *second) << written;
  // Equal trees do not prove equal text: writing what was just written must also change nothing.
  EXPECT_EQ(EmitYaml(*second), written) << "writing is not stable";
}

TEST_P(RoundTrip, PythonYamlReadsTheSameDataBack) {
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "no python3";
  const fs::path original = kFixtures / GetParam();
  auto tree = ParseYaml(ReadFile(original.string()));
  ASSERT_TRUE(tree);
  WriteFile("written.yaml", EmitYaml(*tree));
  EXPECT_EQ(PythonCompare(original, dir_ / "written.yaml"), 0) << ReadFile("written.yaml");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RoundTrip,
                         ::testing::Values("helm_values.yaml", "scalars.yaml", "keys.yaml", "nesting.yaml",
                                           "aliases.yaml", "empty.yaml"),
                         [](const auto& param_info) { return fs::path(param_info.param).stem().string(); });

// Inputs the round-trip fuzzer once broke.
TEST(YamlRoundTrip, FuzzFindingsStayFixed) {
  // A blank line inside a plain scalar folds to a line break, so the first input is one scalar of
  // two lines. `---` marks a document only at the start of a line, so the indented one is text.
  for (const std::string input : {"f\n\nt", "g*::\n!.5", "\nt::\n!::\n!", "- !x \"V\\n\\n\\n`\"", "  ---",
                                  "k: ---x\n"}) {
    auto first = ParseYaml(input);
    ASSERT_TRUE(first) << input;
    std::string written = EmitYaml(*first);
    auto second = ParseYaml(written);
    ASSERT_TRUE(second) << second.error().message() << "\n" << written;
    EXPECT_EQ(*first, *second) << written;
  }
}

TEST(YamlReader, ReadsKindsTheWayHelmValuesAreRead) {
  Value tree = testing::Parse(
      "on: true\nquoted: \"true\"\nyes_word: yes\nnum: 12\nnumtext: \"12\"\nempty: \"\"\nnothing:\nblock: |\n  x\n");
  EXPECT_TRUE(tree.Find("on")->IsTrue());
  EXPECT_FALSE(tree.Find("quoted")->IsTrue());
  EXPECT_TRUE(tree.Find("quoted")->IsText());
  // A plain yes is not taken for true, though YAML 1.1 lists it as a boolean.
  EXPECT_FALSE(tree.Find("yes_word")->IsTrue());
  EXPECT_FALSE(tree.Find("num")->IsText());
  EXPECT_TRUE(tree.Find("numtext")->IsText());
  EXPECT_TRUE(tree.Find("empty")->IsText());
  EXPECT_TRUE(tree.Find("nothing")->IsNull());
  EXPECT_EQ(tree.Find("block")->scalar(), "x\n");
}

TEST(YamlReader, ReadsEveryEscapeAsItsCharacter) {
  // The doubled backslashes leave the escapes in `a` to the YAML reader, while the compiler turns
  // those in `b` into characters. Both of these end in the byte A0 in UTF-8, so the reader must
  // not treat that byte as a character of its own.
  Value tree = testing::Parse("a: \"\\N|\\_|\\L|\\P|\\x41|\\u00e9|\\U0001F600\"\nb: \"\u00e0\u00a0\"\n");
  EXPECT_EQ(tree.Find("a")->scalar(), "\u0085|\u00a0|\u2028|\u2029|A|\u00e9|\U0001F600");
  EXPECT_EQ(tree.Find("b")->scalar(), "\u00e0\u00a0");
}

struct BadYaml {
  std::string name;
  std::string text;
  std::string error_part;
};

class RejectsBadYaml : public ::testing::TestWithParam<BadYaml> {};

TEST_P(RejectsBadYaml, WithAReason) {
  auto parsed = ParseYaml(GetParam().text);
  ASSERT_FALSE(parsed);
  EXPECT_NE(parsed.error().message().find(GetParam().error_part), std::string::npos) << parsed.error().message();
}

// In alias_growth_beyond_ten_times the text holds 1005 values: the mapping, two keys, two
// sequences and 1000 x. Each of the 11 aliases adds a sequence and its 1000 items, so 1005 + 11 *
// 1001 = 12016, above 10 * 1005. In deep_through_an_alias each part stays under 256, but 60 levels
// around an alias to 200 pass it, and the error points at the alias. written_size has few values,
// but 72 copies of 1 MiB. The utf16 and utf32 texts hold NUL bytes, so their lengths are given.
INSTANTIATE_TEST_SUITE_P(
    Cases, RejectsBadYaml,
    ::testing::Values(BadYaml{"unclosed_flow", "a: [1, 2\n", "line"},
                      BadYaml{"bad_indent", "a:\n  b: 1\n c: 2\n", "line"},
                      BadYaml{"duplicate_key", "a: 1\nb: 2\na: 3\n", "duplicate key"},
                      BadYaml{"duplicate_key_through_an_alias", "k: &k a\nm: {a: 1, *k : 2}\n",
                              "line 2, column 4: mapping has a duplicate key"},
                      BadYaml{"duplicate_null_key", "{~: 1, null: 2}\n", "line 1, column 1: mapping has a duplicate key"},
                      BadYaml{"complex_key", "? [x]\n: y\n", "mapping keys must be scalars"},
                      BadYaml{"unknown_alias", "a: *nope\n", "line"},
                      BadYaml{"not_utf8", "a: \"x\xa0\"\n", "invalid UTF-8 at byte offset 5"},
                      BadYaml{"utf16", std::string("\xff\xfe" "a\0:\0 \0b\0", 10), "invalid UTF-8 at byte offset 0"},
                      BadYaml{"utf32_without_bom", std::string("\0\0\0a\0\0\0:", 8), "U+0000 is not allowed at byte offset 0"},
                      BadYaml{"control_character", "a: \"\x07\"\n", "special character U+0007 is not allowed at byte offset 4"},
                      BadYaml{"alias_bomb",
                              "a: &a [x,x,x,x,x,x,x,x,x,x]\nb: &b [*a,*a,*a,*a,*a,*a,*a,*a,*a,*a]\n"
                              "c: &c [*b,*b,*b,*b,*b,*b,*b,*b,*b,*b]\nd: &d [*c,*c,*c,*c,*c,*c,*c,*c,*c,*c]\n"
                              "e: &e [*d,*d,*d,*d,*d,*d,*d,*d,*d,*d]\nf: &f [*e,*e,*e,*e,*e,*e,*e,*e,*e,*e]\n"
                              "g: &g [*f,*f,*f,*f,*f,*f,*f,*f,*f,*f]\n",
                              "the document holds more than 1000000 values once aliases are expanded"},
                      BadYaml{"deep_flow", "a: " + std::string(257, '[') + std::string(257, ']'),
                              "nesting deeper than 256 levels"},
                      BadYaml{"deep_block", Repeat("- ", 257) + "x\n", "nesting deeper than 256 levels"},
                      BadYaml{"deep_through_an_alias",
                              "a: &a " + std::string(200, '[') + std::string(200, ']') + "\nb: " +
                                  std::string(60, '[') + "*a" + std::string(60, ']') + "\n",
                              "line 2, column 64: nesting deeper than 256 levels"},
                      BadYaml{"alias_growth_beyond_ten_times",
                              "a: &a [" + Repeat("x,", 999) + "x]\nb: [" + Repeat("*a,", 10) + "*a]\n",
                              "aliases expand the document to 12016 values, more than 10 times the 1005 in the text"},
                      BadYaml{"written_size",
                              "a: &a " + std::string(1 << 20, 'x') + "\nb: [" + Repeat("*a,", 70) + "*a]\n",
                              "the document would be written as more than 64 MiB"}),
    [](const auto& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace nimbrel::config
