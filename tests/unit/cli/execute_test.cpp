// Order of the run: find → parse → help → version → group help → argument
// rule → nearest persistent pre-run → pre-run → run; unknown commands and
// suggestions; reading flags by name; the run's streams and user data.

#include <gtest/gtest.h>

#include "sample_tree.h"

#include "support/param_names.h"

namespace nimbrel::cli::testing {
namespace {

// Runs whole command lines through Execute, mostly on a SampleTree built anew for the test, and
// compares the returned status, the text in out and err and the hook lines gathered in calls.
// Hooks are replaced before the run, by way of the root or of Child, which searches one level of
// Commands() by exact Name() and throws when nothing matches, so aliases do not work there. The
// reference it returns points into the tree, so the tree has to outlive it. Failing rows also
// expect calls to be empty, which proves that the error came before any hook.
Command& Child(Command& parent, std::string_view name) {
  for (const auto& c : parent.Commands()) {
    if (c->Name() == name) return *c;
  }
  throw std::logic_error("no such command");
}

// For "cluster create dev" the nearest persistent hook is the one on cluster, so the root's hook
// must leave no line. bootstrap has no such hook of its own and falls back to the root's.
TEST(Execute, HookOrderNearestPersistentPreRunOnly) {
  SampleTree tree;
  // Set after the tree has been built, so this also needs the hook to be looked up at run time.
  tree.root->persistent_pre_run = [&](Command&, const std::vector<std::string>&) -> shared::Status {
    tree.calls.emplace_back("root-pre");
    return {};
  };
  ASSERT_TRUE(tree.Run({"cluster", "create", "dev"}));
  EXPECT_EQ(tree.calls, (std::vector<std::string>{"group-pre:app cluster create dev", "pre:app cluster create dev",
                                                   "run:app cluster create dev"}));
  // calls keeps growing over runs on the same tree, and the next comparison covers the whole
  // vector.
  tree.calls.clear();
  ASSERT_TRUE(tree.Run({"bootstrap"}));
  EXPECT_EQ(tree.calls, (std::vector<std::string>{"root-pre", "run:app bootstrap"}));
}

// The recorded lines carry the real name although the alias "k" was typed; only CalledAs() keeps
// the typed word.
TEST(Execute, GroupPreRunAlsoRunsForTheGroupItself) {
  SampleTree tree;
  ASSERT_TRUE(tree.Run({"k"}));
  EXPECT_EQ(tree.calls, (std::vector<std::string>{"group-pre:app cluster", "run:app cluster"}));
  EXPECT_EQ(Child(*tree.root, "cluster").CalledAs(), "k");
}

TEST(Execute, FailingPreRunStopsTheCommand) {
  SampleTree tree;
  // Replaces the hook that would have recorded "group-pre". Any line still found in calls would
  // therefore come from create's own pre-run or run, neither of which may start after this
  // failure.
  Child(*tree.root, "cluster").persistent_pre_run = [](Command&, const std::vector<std::string>&) -> shared::Status {
    return shared::Fail("docker is not running");
  };
  auto status = tree.Run({"cluster", "create"});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "docker is not running");
  EXPECT_TRUE(tree.calls.empty());
}

// The message comes back exactly as the action gave it, with no prefix, and neither stream gets
// any text, so printing is left to whoever called Execute.
TEST(Execute, ErrorsFromRunAreReturnedUnprinted) {
  SampleTree tree;
  Child(*tree.root, "bootstrap").run = [](Command&, const std::vector<std::string>&) -> shared::Status {
    return shared::Fail("boom");
  };
  auto status = tree.Run({"bootstrap"});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "boom");
  EXPECT_EQ(tree.out, "");
  EXPECT_EQ(tree.err, "");
}

// An empty error marks a row that must succeed; otherwise it is the full message.
struct ArgsCase {
  std::vector<std::string> args;
  std::string error;
};

class ArgumentRules : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(ArgumentRules, CheckedBeforeAnyHook) {
  SampleTree tree;
  auto status = tree.Run(GetParam().args);
  // Rows that succeed check the status alone; which hooks ran is covered by the tests above.
  if (GetParam().error.empty()) {
    EXPECT_TRUE(status);
    return;
  }
  // ASSERT leaves the test here on an unexpected success, so error() is read only from a failed
  // status.
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), GetParam().error);
  EXPECT_TRUE(tree.calls.empty());
}

// Only words after the command path are counted: "bootstrap a b c" reports 3 received, not 4.
// "cluster cleanup" wants exactly one and gets 0, while "chart install" accepts three. A surplus
// word after "completion bash" is reported as an unknown command, with the full path of the leaf
// in the message.
INSTANTIATE_TEST_SUITE_P(
    Counts, ArgumentRules,
    ::testing::Values(ArgsCase{{"cluster", "create", "a"}, ""},
                      ArgsCase{{"cluster", "create", "a", "b"}, "accepts at most 1 arg(s), received 2"},
                      ArgsCase{{"bootstrap", "a", "b", "c"}, "accepts at most 1 arg(s), received 3"},
                      ArgsCase{{"cluster", "cleanup"}, "accepts 1 arg(s), received 0"},
                      ArgsCase{{"chart", "install", "a", "b", "c"}, ""},
                      ArgsCase{{"completion", "bash", "extra"}, "unknown command \"extra\" for \"app completion bash\""}),
    nimbrel::testing::NameFrom(&ArgsCase::args));

// The rule factories are called directly here, without Execute. Each returns a callable that takes
// the command and its words. Both ends of RangeArgs belong to the range, so two words pass for (1,
// 2) and none fail.
TEST(ArgumentRuleTexts, MinimumAndRange) {
  Command cmd("x");
  EXPECT_EQ(MinimumNArgs(2)(cmd, {"a"}).error().message(), "requires at least 2 arg(s), only received 1");
  EXPECT_EQ(RangeArgs(1, 2)(cmd, {}).error().message(), "accepts between 1 and 2 arg(s), received 0");
  EXPECT_TRUE(RangeArgs(1, 2)(cmd, {"a", "b"}));
  EXPECT_TRUE(ArbitraryArgs()(cmd, {"a", "b", "c"}));
}

TEST(Execute, VersionFlagPrintsVersionLineOnly) {
  SampleTree tree;
  ASSERT_TRUE(tree.Run({"--version"}));
  EXPECT_EQ(tree.out, "1.2.3 (abc) built on today\n");
  // The root has an action of its own, as the plain "-v" run shows, so an empty list means that
  // the version flag ended the run before it.
  EXPECT_TRUE(tree.calls.empty());
}

// The sample root already uses -v for verbose, so the version flag has to do without a shorthand
// there and the root's action runs as usual.
TEST(Execute, ShortVFlagIsVerboseWhenTaken) {
  SampleTree tree;
  ASSERT_TRUE(tree.Run({"-v"}));
  EXPECT_TRUE(tree.verbose);
  EXPECT_EQ(tree.calls, std::vector<std::string>{"run:app"});
}

// This root declares no flags, so -v is free for version. The output is the version text and a
// line break, nothing more.
TEST(Execute, VersionGetsShortVWhenFree) {
  Command root("tool");
  root.version = "9";
  std::ostringstream out;
  std::ostringstream err;
  ASSERT_TRUE(Execute(root, {"-v"}, out, err));
  EXPECT_EQ(out.str(), "9\n");
}

TEST(Execute, HelpFlagWinsOverVersion) {
  SampleTree tree;
  ASSERT_TRUE(tree.Run({"--version", "--help"}));
  // rfind with position 0 can match only at the very start, so this means "begins with". --version
  // stands first on the line, which shows that help wins by rank and not by order.
  EXPECT_EQ(tree.out.rfind("App CLI", 0), 0u);
}

// The error holds the whole message, including the suggestion block with its tab and its closing
// line break where one is expected.
struct UnknownCase {
  std::string word;
  std::string error;
};

class UnknownCommand : public ::testing::TestWithParam<UnknownCase> {};

// --silent is a boolean and takes no value, so the lookup passes over it and treats the next word
// as the command name.
TEST_P(UnknownCommand, FoundBeforeFlagsWithSuggestions) {
  SampleTree tree;
  // A bad flag after it does not matter: the command is looked up first.
  auto status = tree.Run({"--silent", GetParam().word, "--no-such-flag"});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), GetParam().error);
  EXPECT_TRUE(tree.calls.empty());
  // Joining both streams checks in one step that neither received anything.
  EXPECT_EQ(tree.out + tree.err, "");
}

// "clustr" is one letter short of cluster, "CLUSTER" differs only in case, and "boot" is the
// beginning of bootstrap; all three lead to a suggestion. "hel" and "internal" begin existing
// names as well but get none. The last row shows that the word is quoted with escapes, so a lone
// quote mark appears as \" in the message.
INSTANTIATE_TEST_SUITE_P(
    Suggestions, UnknownCommand,
    ::testing::Values(
        UnknownCase{"bogus", "unknown command \"bogus\" for \"app\""},
        UnknownCase{"clustr", "unknown command \"clustr\" for \"app\"\n\nDid you mean this?\n\tcluster\n"},
        UnknownCase{"CLUSTER", "unknown command \"CLUSTER\" for \"app\"\n\nDid you mean this?\n\tcluster\n"},
        UnknownCase{"boot", "unknown command \"boot\" for \"app\"\n\nDid you mean this?\n\tbootstrap\n"},
        UnknownCase{"char", "unknown command \"char\" for \"app\"\n\nDid you mean this?\n\tchart\n"},
        // Insertion order; the help command and hidden commands are never suggested.
        UnknownCase{"cha", "unknown command \"cha\" for \"app\"\n\nDid you mean this?\n\tchart\n"},
        UnknownCase{"co", "unknown command \"co\" for \"app\"\n\nDid you mean this?\n\tcompletion\n"},
        UnknownCase{"hel", "unknown command \"hel\" for \"app\""},
        UnknownCase{"internal", "unknown command \"internal\" for \"app\""},
        UnknownCase{"\"", "unknown command \"\\\"\" for \"app\""}),
    nimbrel::testing::NameFrom(&UnknownCase::word));

// Hiding affects listings and suggestions, not the lookup by full name.
TEST(Execute, HiddenCommandStillRuns) {
  SampleTree tree;
  ASSERT_TRUE(tree.Run({"internal-maintenance"}));
  EXPECT_EQ(tree.calls, std::vector<std::string>{"run:app internal-maintenance"});
}

// At the root an unknown word is an error, but cluster has an action, so the word is handed to it
// and to the group's pre-run as an argument.
TEST(Execute, UnknownWordBelowTheRootIsAnArgument) {
  SampleTree tree;
  ASSERT_TRUE(tree.Run({"cluster", "bogus"}));
  EXPECT_EQ(tree.calls, (std::vector<std::string>{"group-pre:app cluster bogus", "run:app cluster bogus"}));
}

TEST(Execute, FlagValueIsNotTakenForACommand) {
  SampleTree tree;
  // "cluster" is the value of --type here, so the root is not left.
  auto status = tree.Run({"--type", "cluster"});
  ASSERT_FALSE(status);
  // create declares --type and the root does not, so parsing at the root fails on the flag itself.
  EXPECT_EQ(status.error().message(), "unknown flag: --type");
}

// The nearest hook sees the fault, with every flag of the line read: one
// given after the fault counts as much as one before it.
TEST(Execute, FlagErrorHookSeesTheWholeLineRead) {
  struct Case {
    std::vector<std::string> args;
    std::string fault;
  };
  // The rows put the good --type after the fault, before it, and between two faults. In the last
  // row "many" comes before --bogus, so the first fault is the one reported. Its text names the
  // flag as "-n, --nodes" even though only the long form was typed.
  for (const Case& c : {Case{{"cluster", "create", "--bogus", "--type", "gke"}, "unknown flag: --bogus"},
                        Case{{"cluster", "create", "--type=gke", "-x"}, "unknown shorthand flag: 'x' in -x"},
                        Case{{"cluster", "create", "--nodes", "many", "-t", "gke", "--bogus"},
                             R"(invalid argument "many" for "-n, --nodes" flag: strconv.ParseInt: parsing "many": invalid syntax)"}}) {
    SampleTree tree;
    std::string seen_type;
    std::string seen_fault;
    // The hook sits on cluster while the line addresses create, so it is found by going up the
    // tree. The cmd it receives is create: --type can be read from it, and cluster does not
    // declare that flag.
    Child(*tree.root, "cluster").flag_error = [&](Command& cmd, const shared::Error& err) -> shared::Status {
      seen_type = cmd.Flags().GetString("type").value_or("");
      seen_fault = err.message();
      // What the hook returns becomes the result of the run, here the original message behind
      // "seen: ".
      return shared::Fail(shared::Wrap("seen", err));
    };
    auto status = tree.Run(c.args);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message(), "seen: " + c.fault);
    EXPECT_EQ(seen_fault, c.fault);
    EXPECT_EQ(seen_type, "gke");
    EXPECT_TRUE(tree.calls.empty());
  }
}

TEST(Execute, ReadsFlagsByNameThroughTheTree) {
  SampleTree tree;
  // The starting values differ from the expected ones, so a run action that was never called
  // cannot pass the checks below.
  shared::Result<bool> verbose = false;
  shared::Result<bool> silent = false;
  shared::Result<int> nodes = 0;
  shared::Result<std::string> wrong_type;
  shared::Result<bool> missing = false;
  bool nodes_changed = false;
  bool type_changed = true;
  Command& create = Child(Child(*tree.root, "cluster"), "create");
  // The lambda holds references to the locals above, which is fine because it is called only while
  // Run is active in this scope.
  create.run = [&](Command& cmd, const std::vector<std::string>&) -> shared::Status {
    verbose = cmd.Flags().GetBool("verbose");
    // --silent is declared at the root and given before "cluster", yet it can be read through
    // create's persistent flags.
    silent = cmd.PersistentFlags().GetBool("silent");
    nodes = cmd.Flags().GetInt("nodes");
    // nodes is an int flag. Reading it as a string has to give an error and not the text "7".
    wrong_type = cmd.Flags().GetString("nodes");
    missing = cmd.Flags().GetBool("nope");
    nodes_changed = cmd.Flags().Changed("nodes");
    // Changed tells whether the line gave the flag, not what its value is; --type is absent from
    // the line below.
    type_changed = cmd.Flags().Changed("type");
    return {};
  };
  ASSERT_TRUE(tree.Run({"--silent", "cluster", "create", "-v", "-n", "7"}));
  EXPECT_EQ(verbose, true);
  EXPECT_EQ(silent, true);
  EXPECT_EQ(nodes, 7);
  EXPECT_TRUE(nodes_changed);
  EXPECT_FALSE(type_changed);
  ASSERT_FALSE(wrong_type);
  EXPECT_EQ(wrong_type.error().message(), "trying to get string value of flag of type int");
  ASSERT_FALSE(missing);
  // An undeclared name gives an error result, so a misspelt name cannot pass for a false flag.
  EXPECT_EQ(missing.error().message(), "flag accessed but not defined: nope");
}

// The first --tag drops {"base"} and stores "a"; the second appends, and its comma splits "b,c" in
// two, which gives a, b, c.
TEST(Execute, ListFlagFirstOccurrenceReplacesDefault) {
  Command root("tool");
  std::vector<std::string> tags;
  root.Flags().Strings(&tags, "tag", "", {"base"}, "Tags");
  root.run = [](Command&, const std::vector<std::string>&) -> shared::Status { return {}; };
  std::ostringstream out;
  std::ostringstream err;
  // The default is already in the variable once the flag is declared, before anything is parsed.
  EXPECT_EQ(tags, std::vector<std::string>{"base"});
  ASSERT_TRUE(Execute(root, {"--tag", "a", "--tag", "b,c"}, out, err));
  EXPECT_EQ(tags, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(Execute, HooksSeeTheRunsStreamsAndUserData) {
  SampleTree tree;
  int seen = 0;
  Child(*tree.root, "bootstrap").run = [&](Command& cmd, const std::vector<std::string>&) -> shared::Status {
    // any_cast throws unless the stored type is exactly int, so the value passed to Execute must
    // be an int as well.
    seen = std::any_cast<int>(cmd.UserData());
    cmd.Out() << "to out";
    cmd.Err() << "to err";
    return {};
  };
  std::ostringstream out;
  std::ostringstream err;
  // Execute is called directly so that the test supplies its own streams. The 42 is handed over
  // with the root, yet bootstrap's action can read it.
  ASSERT_TRUE(Execute(*tree.root, {"bootstrap"}, out, err, 42));
  EXPECT_EQ(seen, 42);
  EXPECT_EQ(out.str(), "to out");
  EXPECT_EQ(err.str(), "to err");
  EXPECT_FALSE(tree.root->UserData().has_value()) << "the run's data ends with the run";
}

// With no children there is no command name to look for, so "a" and "b" reach the action where the
// sample root would report an unknown command.
TEST(Execute, RootWithoutChildrenTakesArguments) {
  Command root("tool");
  std::vector<std::string> got;
  root.run = [&](Command&, const std::vector<std::string>& args) -> shared::Status {
    got = args;
    return {};
  };
  std::ostringstream out;
  std::ostringstream err;
  ASSERT_TRUE(Execute(root, {"a", "b"}, out, err));
  EXPECT_EQ(got, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(root.Commands().empty()) << "no help or completion command without children";
}

TEST(Execute, HelpAndCompletionCommandsAddedOnce) {
  SampleTree tree;
  ASSERT_TRUE(tree.Run({"bootstrap"}));
  // Counted after the first run, which may itself add commands; the second run on the same tree
  // must add no duplicates.
  const size_t count = tree.root->Commands().size();
  ASSERT_TRUE(tree.Run({"bootstrap"}));
  EXPECT_EQ(tree.root->Commands().size(), count);
}

}  // namespace
}  // namespace nimbrel::cli::testing
