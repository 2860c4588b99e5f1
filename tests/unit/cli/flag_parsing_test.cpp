// Every flag form and parse error, run through Execute on the sample tree
// so that flag lookup (local, persistent, shadowing) is part of each case.

#include <chrono>
#include <functional>

#include <gtest/gtest.h>

#include "sample_tree.h"

namespace nimbrel::cli::testing {
namespace {

using namespace std::chrono_literals;

// Each row pairs a command line with either an error text or the last hook line, plus an optional
// check on the variables that the sample tree's flags write to. ParsesLikePflag runs the row on a
// tree of its own and takes one of two paths, depending on whether error is empty. Rows in Errors
// leave last_call empty because that path never reads it, and check defaults to a function that
// does nothing. Rows are filled by position, so the order of the fields must stay as it is.
struct Case {
  const char* name;
  std::vector<std::string> args;
  std::string error;    // empty: success
  std::string last_call;  // the last hook line, when success
  std::function<void(const SampleTree&)> check = [](const SampleTree&) {};
};

class FlagParsing : public ::testing::TestWithParam<Case> {};

// Failure must leave no trace: the exact message comes back in the status, while the hook list and
// both streams stay empty. Success is judged by the last hook line and then by the row's own
// check.
TEST_P(FlagParsing, ParsesLikePflag) {
  const Case& c = GetParam();
  SampleTree tree;
  auto status = tree.Run(c.args);
  if (!c.error.empty()) {
    ASSERT_FALSE(status) << c.name;
    EXPECT_EQ(status.error().message(), c.error);
    EXPECT_TRUE(tree.calls.empty()) << "no hook runs after a parse error";
    EXPECT_EQ(tree.out, "");
    EXPECT_EQ(tree.err, "");
    return;
  }
  // The streamed text is evaluated only when the assertion fails, so error() is not touched on a
  // successful status.
  ASSERT_TRUE(status) << status.error().message();
  // back() on an empty vector is undefined, so this has to stop the test first.
  ASSERT_FALSE(tree.calls.empty());
  // Only the last line counts, so the group's pre-run and create's pre-run need not be listed in
  // each row.
  EXPECT_EQ(tree.calls.back(), c.last_call);
  c.check(tree);
}

// The recorded line is the command path followed by the arguments, separated by spaces. Rows
// append " dev" for one argument; an empty argument leaves just a trailing space.
const std::string kCreate = "run:app cluster create";

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique
// within a suite, hence the handwritten name in each row.
std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

// In "-vfn4" the booleans v and f take nothing, then n takes the rest, 4; in "-vfn 4" nothing is
// left, so it takes the next word. "-n=5" drops the equals sign, and 0x1_0 is 16. A boolean reads
// a value only after "=", so "--skip-wizard false" sets it to true and leaves "false" as an
// argument. Lists split at commas outside quotes. Aliases are resolved level by level: below "k",
// "c" means cleanup, while at the root it means chart.
INSTANTIATE_TEST_SUITE_P(
    Forms, FlagParsing,
    ::testing::Values(
        Case{"long_space", {"cluster", "create", "--nodes", "5"}, "", kCreate,
             [](const SampleTree& tree) { EXPECT_EQ(tree.nodes, 5); }},
        Case{"long_equals", {"cluster", "create", "--nodes=5"}, "", kCreate,
             [](const SampleTree& tree) { EXPECT_EQ(tree.nodes, 5); }},
        Case{"short_space", {"cluster", "create", "-n", "5"}, "", kCreate,
             [](const SampleTree& tree) { EXPECT_EQ(tree.nodes, 5); }},
        Case{"short_attached", {"cluster", "create", "-n5"}, "", kCreate,
             [](const SampleTree& tree) { EXPECT_EQ(tree.nodes, 5); }},
        Case{"short_equals", {"cluster", "create", "-n=5"}, "", kCreate,
             [](const SampleTree& tree) { EXPECT_EQ(tree.nodes, 5); }},
        Case{"hex_and_underscores", {"cluster", "create", "-n", "0x1_0"}, "", kCreate,
             [](const SampleTree& tree) { EXPECT_EQ(tree.nodes, 16); }},
        Case{"default_kept", {"cluster", "create"}, "", kCreate,
             [](const SampleTree& tree) {
               EXPECT_EQ(tree.nodes, 3);
               // Changed separates an untouched default from a 3 given on the line. The command is
               // reached by position, so this relies on cluster being the root's first child and
               // create being cluster's first.
               EXPECT_FALSE(tree.root->Commands()[0]->Commands()[0]->Flags().Changed("nodes"));
             }},
        Case{"grouped_booleans_then_value", {"cluster", "create", "-vfn", "4"}, "", kCreate,
             [](const SampleTree& tree) {
               // This is the group's own verbose flag, which hides the root's flag of the same
               // name below cluster.
               EXPECT_TRUE(tree.group_verbose);
               EXPECT_TRUE(tree.force);
               EXPECT_EQ(tree.nodes, 4);
             }},
        Case{"grouped_booleans_value_attached", {"cluster", "create", "-vfn4"}, "", kCreate,
             [](const SampleTree& tree) { EXPECT_EQ(tree.nodes, 4); }},
        Case{"positionals_among_flags", {"cluster", "create", "-t", "k3d", "dev", "--skip-wizard"}, "",
             kCreate + " dev",
             [](const SampleTree& tree) {
               // "dev" stands between two flags and stays an argument; parsing goes on behind it,
               // so --skip-wizard still counts.
               EXPECT_EQ(tree.type, "k3d");
               EXPECT_TRUE(tree.skip_wizard);
             }},
        Case{"double_dash_ends_flags", {"cluster", "create", "--", "-n"}, "", kCreate + " -n",
             [](const SampleTree& tree) { EXPECT_EQ(tree.nodes, 3); }},
        Case{"lone_dash_is_positional", {"cluster", "create", "-"}, "", kCreate + " -"},
        Case{"empty_word_is_positional", {"cluster", "create", ""}, "", kCreate + " "},
        Case{"value_may_start_with_dash", {"cluster", "create", "--type", "-v"}, "", kCreate,
             [](const SampleTree& tree) {
               // --type needs a value, so the next word is taken whatever it looks like.
               EXPECT_EQ(tree.type, "-v");
               // The same word must not be read a second time as the verbose flag.
               EXPECT_FALSE(tree.group_verbose);
             }},
        Case{"bool_equals_false", {"cluster", "create", "--skip-wizard=false"}, "", kCreate,
             [](const SampleTree& tree) { EXPECT_FALSE(tree.skip_wizard); }},
        Case{"bool_equals_zero", {"cluster", "create", "--skip-wizard=0"}, "", kCreate,
             [](const SampleTree& tree) { EXPECT_FALSE(tree.skip_wizard); }},
        Case{"bool_short_equals_false", {"cluster", "create", "-v=false"}, "", kCreate,
             [](const SampleTree& tree) { EXPECT_FALSE(tree.group_verbose); }},
        Case{"bool_space_value_is_positional", {"cluster", "create", "--skip-wizard", "false"}, "",
             kCreate + " false", [](const SampleTree& tree) { EXPECT_TRUE(tree.skip_wizard); }},
        Case{"list_repeated_appends", {"chart", "install", "--header", "a=1", "--header", "b=2"}, "",
             "run:app chart install",
             [](const SampleTree& tree) { EXPECT_EQ(tree.headers, (std::vector<std::string>{"a=1", "b=2"})); }},
        Case{"list_csv_splits", {"chart", "install", "--header=a=1,b=2"}, "", "run:app chart install",
             [](const SampleTree& tree) { EXPECT_EQ(tree.headers, (std::vector<std::string>{"a=1", "b=2"})); }},
        Case{"list_csv_quotes", {"chart", "install", "--header", "\"x,y\",z"}, "", "run:app chart install",
             [](const SampleTree& tree) { EXPECT_EQ(tree.headers, (std::vector<std::string>{"x,y", "z"})); }},
        Case{"duration", {"chart", "install", "--timeout", "1m30s"}, "", "run:app chart install",
             [](const SampleTree& tree) { EXPECT_EQ(tree.timeout, 90s); }},
        Case{"duration_default", {"chart", "install"}, "", "run:app chart install",
             [](const SampleTree& tree) { EXPECT_EQ(tree.timeout, 5min); }},
        // Shadowing: the nearest declaration of a name wins.
        Case{"group_flag_shadows_root", {"cluster", "create", "-v"}, "", kCreate,
             [](const SampleTree& tree) {
               // Both the root and cluster declare -v; create inherits the nearer one, and the
               // root's variable stays untouched.
               EXPECT_TRUE(tree.group_verbose);
               EXPECT_FALSE(tree.verbose);
             }},
        Case{"root_flag_before_group_goes_to_nearest", {"-v", "cluster", "list"}, "", "run:app cluster list",
             [](const SampleTree& tree) {
               // The position on the line does not matter. The command is found first, and -v is
               // then resolved from list upwards, so it reaches cluster's flag although it was
               // typed before "cluster".
               EXPECT_TRUE(tree.group_verbose);
               EXPECT_FALSE(tree.verbose);
             }},
        Case{"root_flag_inherited", {"chart", "install", "-v"}, "", "run:app chart install",
             [](const SampleTree& tree) { EXPECT_TRUE(tree.verbose); }},
        Case{"root_flag_before_command", {"--verbose", "chart", "install"}, "", "run:app chart install",
             [](const SampleTree& tree) { EXPECT_TRUE(tree.verbose); }},
        Case{"local_flag_shadows_root", {"bootstrap", "-v"}, "", "run:app bootstrap",
             [](const SampleTree& tree) {
               // The same rule with a flag of the command itself, which comes before anything
               // inherited.
               EXPECT_TRUE(tree.boot_verbose);
               EXPECT_FALSE(tree.verbose);
             }},
        Case{"local_flag_shadows_group", {"cluster", "delete", "-f", "dev"}, "", "run:app cluster delete dev",
             [](const SampleTree& tree) {
               // delete declares its own force flag, so the one it would inherit from cluster
               // stays false.
               EXPECT_TRUE(tree.delete_force);
               EXPECT_FALSE(tree.force);
             }},
        Case{"hidden_flag_still_parses", {"cluster", "list", "--internal-debug"}, "", "run:app cluster list"},
        Case{"alias_path", {"k", "c", "dev"}, "", "run:app cluster cleanup dev"},
        Case{"choice_default_and_given", {"k", "c", "dev", "-ojson"}, "", "run:app cluster cleanup dev",
             [](const SampleTree& tree) { EXPECT_EQ(tree.output, "json"); }}),
    CaseName);

// A group is consumed letter by letter, so after v in "-vxq" the message quotes what is left,
// "-xq". Shorthands are read as single bytes: the first byte of é, C3, is printed as the character
// U+00C3, while the rest of the word keeps its raw bytes. 99999999999 would fit in 64 bits but not
// in the 32-bit range of an int flag. Messages about values name the flag with its shorthand if it
// has one, whichever form was typed. Lists refuse line breaks, even quoted ones, although the CSV
// reader itself accepts them.
INSTANTIATE_TEST_SUITE_P(
    Errors, FlagParsing,
    ::testing::Values(
        Case{"unknown_long", {"cluster", "create", "--bogus"}, "unknown flag: --bogus", ""},
        Case{"unknown_long_with_value", {"cluster", "create", "--bogus=1"}, "unknown flag: --bogus", ""},
        Case{"unknown_short", {"cluster", "create", "-x"}, "unknown shorthand flag: 'x' in -x", ""},
        Case{"unknown_short_in_group", {"cluster", "create", "-vx"}, "unknown shorthand flag: 'x' in -x", ""},
        Case{"unknown_short_rest_of_group", {"cluster", "create", "-vxq"}, "unknown shorthand flag: 'x' in -xq", ""},
        Case{"unknown_short_non_ascii", {"cluster", "create", "-\xC3\xA9"},
             "unknown shorthand flag: '\xC3\x83' in -\xC3\xA9", ""},
        Case{"long_needs_argument", {"cluster", "create", "--nodes"}, "flag needs an argument: --nodes", ""},
        Case{"short_needs_argument", {"cluster", "create", "-n"}, "flag needs an argument: 'n' in -n", ""},
        Case{"grouped_needs_argument", {"cluster", "create", "-vn"}, "flag needs an argument: 'n' in -n", ""},
        Case{"bad_int", {"cluster", "create", "--nodes", "abc"},
             "invalid argument \"abc\" for \"-n, --nodes\" flag: strconv.ParseInt: parsing \"abc\": invalid syntax",
             ""},
        Case{"int_out_of_range", {"cluster", "create", "-n", "99999999999"},
             "invalid argument \"99999999999\" for \"-n, --nodes\" flag: strconv.ParseInt: parsing "
             "\"99999999999\": value out of range",
             ""},
        Case{"bad_bool", {"cluster", "create", "--skip-wizard=maybe"},
             "invalid argument \"maybe\" for \"--skip-wizard\" flag: strconv.ParseBool: parsing \"maybe\": "
             "invalid syntax",
             ""},
        Case{"bad_duration", {"chart", "install", "--timeout", "5"},
             "invalid argument \"5\" for \"--timeout\" flag: time: missing unit in duration \"5\"", ""},
        Case{"bad_csv", {"chart", "install", "--header", "a\"b"},
             "invalid argument \"a\\\"b\" for \"--header\" flag: parse error on line 1, column 2: bare \" in "
             "non-quoted-field",
             ""},
        Case{"list_line_break", {"chart", "install", "--header", "a=1\r\nb=2"},
             "invalid argument \"a=1\\r\\nb=2\" for \"--header\" flag: line break in a list", ""},
        Case{"list_quoted_line_break", {"chart", "install", "--header", "\"a=1\nb=2\""},
             "invalid argument \"\\\"a=1\\nb=2\\\"\" for \"--header\" flag: line break in a list", ""},
        Case{"bad_syntax", {"cluster", "create", "---x"}, "bad flag syntax: ---x", ""},
        Case{"not_a_choice", {"cluster", "cleanup", "dev", "--output", "JSON"},
             "invalid argument \"JSON\" for \"-o, --output\" flag: must be one of \"table\", \"json\"", ""},
        Case{"bad_syntax_equals", {"cluster", "create", "--=x"}, "bad flag syntax: --=x", ""},
        Case{"version_only_at_root", {"cluster", "--version"}, "unknown flag: --version", ""},
        Case{"local_flag_not_inherited", {"cluster", "--nodes", "3"}, "unknown flag: --nodes", ""}),
    CaseName);

}  // namespace
}  // namespace nimbrel::cli::testing
