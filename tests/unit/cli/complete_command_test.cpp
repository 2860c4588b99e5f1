// The hidden __complete command: candidates, directive line, stderr note.

#include <gtest/gtest.h>

#include "sample_tree.h"

namespace nimbrel::cli::testing {
namespace {

struct CompleteCase {
  const char* name;
  std::vector<std::string> args;
  std::string out;
  std::string err;
};

class CompleteCommand : public ::testing::TestWithParam<CompleteCase> {};

TEST_P(CompleteCommand, PrintsCandidatesThenDirective) {
  SampleTree tree;
  ASSERT_TRUE(tree.Run(GetParam().args));
  EXPECT_EQ(tree.out, GetParam().out);
  EXPECT_EQ(tree.err, GetParam().err);
  EXPECT_TRUE(tree.calls.empty()) << "completing runs no hook";
}

const std::string kNoFiles = "Completion ended with directive: ShellCompDirectiveNoFileComp\n";
const std::string kDefault = "Completion ended with directive: ShellCompDirectiveDefault\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, CompleteCommand,
    ::testing::Values(
        CompleteCase{"root_commands",
                     {"__complete", ""},
                     "bootstrap\tBootstrap everything\n"
                     "chart\tManage charts\n"
                     "cluster\tManage clusters\n"
                     "completion\tGenerate the autocompletion script for the specified shell\n"
                     "help\tHelp about any command\n"
                     ":4\n",
                     kNoFiles},
        CompleteCase{"prefix", {"__complete", "cl"}, "cluster\tManage clusters\n:4\n", kNoFiles},
        CompleteCase{"no_descriptions", {"__completeNoDesc", "c"}, "chart\ncluster\ncompletion\n:4\n", kNoFiles},
        CompleteCase{"alias_when_no_name_fits", {"__complete", "k"}, "k\tManage clusters\n:4\n", kNoFiles},
        CompleteCase{"through_alias",
                     {"__complete", "k", ""},
                     "cleanup\tClean up unused resources\n"
                     "create\tCreate a new cluster\n"
                     "delete\tDelete a cluster\n"
                     "list\tList clusters\n"
                     ":4\n",
                     kNoFiles},
        CompleteCase{"flag_names_inherited_then_local",
                     {"__complete", "cluster", "create", "-"},
                     "--dry-run\tShow what would be done without executing\n"
                     "--force\tSkip confirmation prompts\n"
                     "-f\tSkip confirmation prompts\n"
                     "--silent\tSuppress all output except errors\n"
                     "--verbose\tEnable verbose output\n"
                     "-v\tEnable verbose output\n"
                     "--help\thelp for create\n"
                     "-h\thelp for create\n"
                     "--nodes\tNumber of worker nodes\n"
                     "-n\tNumber of worker nodes\n"
                     "--skip-wizard\tSkip interactive wizard\n"
                     "--type\tCluster type (k3d, gke)\n"
                     "-t\tCluster type (k3d, gke)\n"
                     ":4\n",
                     kNoFiles},
        CompleteCase{"flag_prefix", {"__complete", "cluster", "create", "--n"}, "--nodes\tNumber of worker nodes\n:4\n",
                     kNoFiles},
        CompleteCase{"given_flag_not_offered_again",
                     {"__complete", "cluster", "create", "--nodes", "3", "--n"},
                     ":4\n",
                     kNoFiles},
        CompleteCase{"list_flag_offered_again",
                     {"__complete", "chart", "install", "--header", "a=1", "--he"},
                     "--header\tOnly intercept traffic with these headers (format: key=value)\n"
                     "--help\thelp for install\n"
                     ":4\n",
                     kNoFiles},
        CompleteCase{"hidden_flag_not_offered", {"__complete", "cluster", "list", "--i"}, ":4\n", kNoFiles},
        CompleteCase{"flag_value_without_completer", {"__complete", "cluster", "create", "--type", ""}, ":0\n",
                     kDefault},
        CompleteCase{"flag_value_with_equals", {"__complete", "cluster", "create", "--type=k"}, ":0\n", kDefault},
        CompleteCase{"flag_values_offered", {"__complete", "cluster", "cleanup", "-o", ""}, "table\njson\n:4\n",
                     kNoFiles},
        CompleteCase{"flag_value_prefix_after_equals", {"__complete", "k", "c", "--output=j"}, "json\n:4\n", kNoFiles},
        CompleteCase{"positional_after_argument", {"__complete", "cluster", "create", "dev", ""}, ":0\n", kDefault},
        CompleteCase{"no_flags_after_double_dash", {"__complete", "cluster", "create", "--", "-"}, ":0\n", kDefault},
        CompleteCase{"help_completes_commands",
                     {"__complete", "help", "cluster", "cr"},
                     "create\tCreate a new cluster\n:4\n",
                     kNoFiles},
        CompleteCase{"completion_shells",
                     {"__complete", "completion", "f"},
                     "fish\tGenerate the autocompletion script for fish\n:4\n",
                     kNoFiles},
        CompleteCase{"completion_shell_takes_nothing", {"__complete", "completion", "bash", ""}, ":4\n", kNoFiles},
        CompleteCase{"help_flag_given", {"__complete", "cluster", "-h", ""}, ":4\n", kNoFiles},
        CompleteCase{"unknown_command",
                     {"__complete", "bogus", ""},
                     ":0\n",
                     "[Error] unable to find a command for arguments: [bogus]\n" + kDefault},
        CompleteCase{"bad_flag_before",
                     {"__complete", "cluster", "create", "--nodes", "x", ""},
                     ":0\n",
                     "[Error] Error while parsing flags from args [--nodes x]: invalid argument \"x\" for \"-n, "
                     "--nodes\" flag: strconv.ParseInt: parsing \"x\": invalid syntax\n" +
                         kDefault},
        CompleteCase{"unknown_flag_value",
                     {"__complete", "cluster", "create", "--bogus="},
                     ":0\n",
                     "[Error] Subcommand 'create' does not support flag 'bogus'\n" + kDefault}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(CompleteCommand, CustomArgumentCompleter) {
  SampleTree tree;
  for (const auto& c : tree.root->Commands()) {
    if (c->Name() != "bootstrap") continue;
    c->complete_args = [](Command&, const std::vector<std::string>& args, const std::string& partial) {
      Completions out{{}, kCompNoFileComp | kCompKeepOrder};
      if (args.empty()) {
        for (const char* name : {"dev", "demo", "prod"}) {
          if (std::string(name).rfind(partial, 0) == 0) out.candidates.emplace_back(name);
        }
      }
      return out;
    };
  }
  ASSERT_TRUE(tree.Run({"__complete", "bootstrap", "d"}));
  EXPECT_EQ(tree.out, "dev\ndemo\n:36\n");
  EXPECT_EQ(tree.err,
            "Completion ended with directive: ShellCompDirectiveNoFileComp, ShellCompDirectiveKeepOrder\n");
}

TEST(CompleteCommand, NeedsAtLeastTheWordToComplete) {
  SampleTree tree;
  auto status = tree.Run({"__complete"});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "requires at least 1 arg(s), only received 0");
}

TEST(CompleteCommand, NeverListedOrSuggested) {
  SampleTree tree;
  ASSERT_TRUE(tree.Run({"__complete", ""}));
  ASSERT_TRUE(tree.Run({"--help"}));
  EXPECT_EQ(tree.out.find("__complete"), std::string::npos);
  EXPECT_TRUE(SuggestionsFor(*tree.root, "__complet").empty());
}

TEST(DirectiveNames, AllBitsAndOutOfRange) {
  EXPECT_EQ(DirectiveNames(0), "ShellCompDirectiveDefault");
  EXPECT_EQ(DirectiveNames(63),
            "ShellCompDirectiveError, ShellCompDirectiveNoSpace, ShellCompDirectiveNoFileComp, "
            "ShellCompDirectiveFilterFileExt, ShellCompDirectiveFilterDirs, ShellCompDirectiveKeepOrder");
  EXPECT_EQ(DirectiveNames(64), "ERROR: unexpected ShellCompDirective value: 64");
}

}  // namespace
}  // namespace nimbrel::cli::testing
