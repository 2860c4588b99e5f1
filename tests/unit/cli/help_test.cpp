// Help texts byte for byte: section order, padding (hidden commands count),
// flag columns, value names, defaults, Global Flags with shadowing.

#include <gtest/gtest.h>

#include "sample_tree.h"

namespace nimbrel::cli::testing {
namespace {

// Asks for help in each way a user can, by flag, by the help command and by naming a group that
// has no action, and compares what lands in out or err. Most texts are compared as a whole, so a
// change to a name, flag or default in the sample tree can shift whole columns here. The last
// tests build small commands of their own for layouts that the sample tree does not cover. Where
// help is the answer the status is a success, and the tests that look at calls expect no hook to
// have run.
TEST(Help, RootListsCommandsPaddedToLongestChildIncludingHidden) {
  SampleTree tree;
  ASSERT_TRUE(tree.Run({"--help"}));
  // The hidden internal-maintenance has 20 characters, so descriptions start 21 columns after the
  // start of the name, although no visible name is that long.
  EXPECT_EQ(tree.out,
            "App CLI - a sample tree\n"
            "\n"
            "Used by the tests of the command layer.\n"
            "\n"
            "Usage:\n"
            "  app [flags]\n"
            "  app [command]\n"
            "\n"
            "Available Commands:\n"
            "  bootstrap            Bootstrap everything\n"
            "  chart                Manage charts\n"
            "  cluster              Manage clusters\n"
            "  completion           Generate the autocompletion script for the specified shell\n"
            "  help                 Help about any command\n"
            "\n"
            "Flags:\n"
            "  -h, --help      help for app\n"
            "      --silent    Suppress all output except errors\n"
            "  -v, --verbose   Enable verbose output\n"
            "      --version   version for app\n"
            "\n"
            "Use \"app [command] --help\" for more information about a command.\n");
  EXPECT_TRUE(tree.calls.empty());
}

// The alias "k" was typed, but the usage lines show the real name. cluster declares its own
// verbose flag, so the root's is left out of Global Flags. Each flag block computes its own
// column: --silent is followed by three spaces because it is the longest entry in its block.
TEST(Help, GroupShowsAliasesOwnFlagsAndUnshadowedGlobalFlags) {
  SampleTree tree;
  ASSERT_TRUE(tree.Run({"k", "-h"}));
  EXPECT_EQ(tree.out,
            "Cluster Management - create and delete clusters\n"
            "\n"
            "Usage:\n"
            "  app cluster [flags]\n"
            "  app cluster [command]\n"
            "\n"
            "Aliases:\n"
            "  cluster, k\n"
            "\n"
            "Available Commands:\n"
            "  cleanup     Clean up unused resources\n"
            "  create      Create a new cluster\n"
            "  delete      Delete a cluster\n"
            "  list        List clusters\n"
            "\n"
            "Flags:\n"
            "      --dry-run   Show what would be done without executing\n"
            "  -f, --force     Skip confirmation prompts\n"
            "  -h, --help      help for cluster\n"
            "  -v, --verbose   Enable verbose output\n"
            "\n"
            "Global Flags:\n"
            "      --silent   Suppress all output except errors\n"
            "\n"
            "Use \"app cluster [command] --help\" for more information about a command.\n");
}

TEST(Help, LeafShowsExamplesValueTypesAndDefaults) {
  SampleTree tree;
  // Two arguments are more than create accepts, so this also shows that help is answered before
  // the argument rule.
  ASSERT_TRUE(tree.Run({"cluster", "create", "--help", "extra", "args"}));
  // Only the default 3 is printed; the empty string of --type and the false of the booleans are
  // left out. The flags that cluster lists as its own appear here as Global Flags.
  EXPECT_EQ(tree.out,
            "Create a new cluster\n"
            "\n"
            "Usage:\n"
            "  app cluster create [NAME] [flags]\n"
            "\n"
            "Examples:\n"
            "  app cluster create\n"
            "  app cluster create dev --nodes 3\n"
            "\n"
            "Flags:\n"
            "  -h, --help          help for create\n"
            "  -n, --nodes int     Number of worker nodes (default 3)\n"
            "      --skip-wizard   Skip interactive wizard\n"
            "  -t, --type string   Cluster type (k3d, gke)\n"
            "\n"
            "Global Flags:\n"
            "      --dry-run   Show what would be done without executing\n"
            "  -f, --force     Skip confirmation prompts\n"
            "      --silent    Suppress all output except errors\n"
            "  -v, --verbose   Enable verbose output\n");
  EXPECT_TRUE(tree.calls.empty()) << "help runs no hook, not even the group's pre-run";
}

// The alias "c" works in a help topic as well. --repo shows "url", a name taken from its usage
// text, where the other flags show their type. The default of five minutes is printed in Go's
// form, 5m0s.
TEST(Help, ListTextDurationAndBackquotedValueNames) {
  SampleTree tree;
  ASSERT_TRUE(tree.Run({"help", "c", "install"}));
  EXPECT_EQ(tree.out,
            "Install the charts\n"
            "\n"
            "Usage:\n"
            "  app chart install [cluster-name] [flags]\n"
            "\n"
            "Flags:\n"
            "      --header strings     Only intercept traffic with these headers (format: key=value)\n"
            "  -h, --help               help for install\n"
            "      --repo url           Chart url (default \"https://example.invalid/charts.git\")\n"
            "      --timeout duration   How long to wait (default 5m0s)\n"
            "\n"
            "Global Flags:\n"
            "      --silent    Suppress all output except errors\n"
            "  -v, --verbose   Enable verbose output\n");
}

TEST(Help, HiddenFlagLeftOut) {
  SampleTree tree;
  ASSERT_TRUE(tree.Run({"cluster", "list", "-h"}));
  // Searching for the bare name catches the hidden flag in any section of the text.
  EXPECT_EQ(tree.out.find("internal-debug"), std::string::npos);
  // Nor does it widen the columns.
  EXPECT_NE(tree.out.find("\n  -q, --quiet   Only show names\n"), std::string::npos) << tree.out;
}

// chart has children but no action, so naming it alone succeeds and prints its help to out. For
// the same reason there is no "app chart [flags]" usage line, which cluster does have.
TEST(Help, GroupWithoutActionShowsHelpWithoutRunningHooks) {
  SampleTree tree;
  ASSERT_TRUE(tree.Run({"chart"}));
  EXPECT_EQ(tree.out,
            "Manage charts\n"
            "\n"
            "Usage:\n"
            "  app chart [command]\n"
            "\n"
            "Aliases:\n"
            "  chart, c\n"
            "\n"
            "Available Commands:\n"
            "  install     Install the charts\n"
            "\n"
            "Flags:\n"
            "  -h, --help   help for chart\n"
            "\n"
            "Global Flags:\n"
            "      --silent    Suppress all output except errors\n"
            "  -v, --verbose   Enable verbose output\n"
            "\n"
            "Use \"app chart [command] --help\" for more information about a command.\n");
  EXPECT_TRUE(tree.calls.empty());
}

// The help command is documented like any other: it has its own -h and inherits the root's flags.
TEST(Help, HelpCommandTexts) {
  SampleTree tree;
  ASSERT_TRUE(tree.Run({"help", "help"}));
  EXPECT_EQ(tree.out,
            "Help provides help for any command in the application.\n"
            "Simply type app help [path to command] for full details.\n"
            "\n"
            "Usage:\n"
            "  app help [command] [flags]\n"
            "\n"
            "Flags:\n"
            "  -h, --help   help for help\n"
            "\n"
            "Global Flags:\n"
            "      --silent    Suppress all output except errors\n"
            "  -v, --verbose   Enable verbose output\n");
}

TEST(Help, HelpWithoutTopicIsRootHelp) {
  // Two trees, so that each output belongs to exactly one run.
  SampleTree a;
  SampleTree b;
  ASSERT_TRUE(a.Run({"help"}));
  ASSERT_TRUE(b.Run({"--help"}));
  EXPECT_EQ(a.out, b.out);
}

// An unknown topic is no failure of the run: the status is a success, but the text goes to err and
// out stays empty.
TEST(Help, UnknownTopicGoesToStderrWithRootUsage) {
  SampleTree tree;
  ASSERT_TRUE(tree.Run({"help", "bogus"}));
  EXPECT_EQ(tree.out, "");
  // Cuts out the first line together with its line break, so that exactly this line is compared.
  EXPECT_EQ(tree.err.substr(0, tree.err.find('\n') + 1), "Unknown help topic [`bogus`]\n");
  EXPECT_NE(tree.err.find("\nUsage:\n  app [flags]\n  app [command]\n"), std::string::npos) << tree.err;
  EXPECT_EQ(tree.err.back(), '\n');
}

TEST(Help, CompletionCommandTexts) {
  SampleTree tree;
  // completion has no action of its own and therefore answers with its help, as chart does.
  ASSERT_TRUE(tree.Run({"completion"}));
  EXPECT_EQ(tree.out,
            "Generate the autocompletion script for app for the specified shell.\n"
            "See each sub-command's help for details on how to use the generated script.\n"
            "\n"
            "Usage:\n"
            "  app completion [command]\n"
            "\n"
            "Available Commands:\n"
            "  bash        Generate the autocompletion script for bash\n"
            "  fish        Generate the autocompletion script for fish\n"
            "  powershell  Generate the autocompletion script for powershell\n"
            "  zsh         Generate the autocompletion script for zsh\n"
            "\n"
            "Flags:\n"
            "  -h, --help   help for completion\n"
            "\n"
            "Global Flags:\n"
            "      --silent    Suppress all output except errors\n"
            "  -v, --verbose   Enable verbose output\n"
            "\n"
            "Use \"app completion [command] --help\" for more information about a command.\n");
  // Emptied so that the search below sees only the second run's text.
  tree.out.clear();
  ASSERT_TRUE(tree.Run({"completion", "fish", "--help"}));
  // The usage line of a shell command carries no "[flags]", although flags are listed right below
  // it.
  EXPECT_NE(tree.out.find("Usage:\n  app completion fish\n\nFlags:\n"
                          "  -h, --help              help for fish\n"
                          "      --no-descriptions   disable completion descriptions\n"),
            std::string::npos)
      << tree.out;
}

TEST(FlagUsagesBlock, MultiLineUsageIsIndentedToTheUsageColumn) {
  Command cmd("x");
  // The null target is enough here, because the flag is only described and never parsed.
  cmd.Flags().String(nullptr, "mode", "m", "", "first line\nsecond line");
  cmd.Flags().Strings(nullptr, "tags", "", {"a", "b c"}, "Tags");
  // Execute has not run on this command, so there is no -h line. The longest entry, "--tags
  // strings", ends at column 20, and three spaces put the usage column after 23 characters; the
  // second line is indented by just as many. The list default is written as CSV inside brackets,
  // and a space within an item needs no quotes.
  EXPECT_EQ(FlagUsages(cmd.LocalFlags()),
            "  -m, --mode string    first line\n"
            "                       second line\n"
            "      --tags strings   Tags (default [a,b c])\n");
}

TEST(FlagUsagesBlock, AdditionalHelpTopics) {
  Command root("app");
  root.run = [](Command&, const std::vector<std::string>&) -> shared::Status { return {}; };
  // The tree takes over the command, and the returned reference is used to fill it in afterwards.
  // It has neither an action nor children, so help lists it as a topic and not among the available
  // commands.
  auto& topic = root.AddCommand(std::make_unique<Command>("environment"));
  topic.short_help = "About environment variables";
  std::ostringstream out;
  std::ostringstream err;
  ASSERT_TRUE(Execute(root, {"-h"}, out, err));
  // The search text starts with two line breaks, so the blank line before the section is checked
  // too.
  EXPECT_NE(out.str().find("\n\nAdditional help topics:\n  app environment About environment variables\n"),
            std::string::npos)
      << out.str();
}

}  // namespace
}  // namespace nimbrel::cli::testing
