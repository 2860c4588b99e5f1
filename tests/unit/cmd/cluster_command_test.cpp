// The cluster command group run through the command-line layer with a fake
// executor: its surface (names, aliases, flags), the order of its checks,
// the commands each action runs and the error wrapper's exit statuses.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "cli/execute.h"
#include "cmd/cluster/cluster_command.h"
#include "cmd/cluster/command_setup.h"
#include "cmd/run_context.h"
#include "shared/error/outcome.h"
#include "shared/json/json.h"
#include "support/fake_executor.h"
#include "support/output_capture.h"
#include "support/scripted_prompter.h"

namespace nimbrel::cmd {
namespace {

using testing::Answer;
using testing::FakeExecutor;
using testing::FakeReply;
using testing::OutputCapture;
using testing::ScriptedPrompter;

constexpr const char* kList = "k3d cluster list --output json";

// Imitates k3d's JSON listing. Apart from the name, every cluster is the same: one server, three
// agents and API port 6550, given as a string in a node label. No names at all gives "[]".
std::string Listing(std::initializer_list<const char*> names) {
  std::string out = "[";
  for (const char* n : names) {
    // Before the first item out holds just the opening bracket, so a length above 1 means an item
    // precedes this one and a comma is needed.
    if (out.size() > 1) out += ",";
    out += std::string(R"({"name":")") + n +
           R"(","serversCount":1,"serversRunning":1,"agentsCount":3,"agentsRunning":3,"nodes":[)"
           R"({"name":"k3d-x-server-0","role":"server","created":"2024-05-01T10:00:00Z",)"
           R"("runtimeLabels":{"k3d.server.api.port":"6550"}}]})";
  }
  return out + "]";
}

// A root with the cluster group whose prerequisite check is skipped, and
// every program run through a fake.
class ClusterCommandTest : public ::testing::Test {
 protected:
  ClusterCommandTest() {
    AddClusterCommand(root_);
    // The group is the only command added to the root, so it is the first. Find() searches below
    // group_, which is why this must be set before the loop.
    group_ = root_.Commands().front().get();
    // `list` checks the tools in a pre-run of its own (alongside its listing).
    for (cli::Command* command : {group_, Find("list")}) {
      // The hook on the group also serves the subcommands without one of their own, and receives
      // the command actually run, so create is recorded as "create" and not as "cluster".
      command->persistent_pre_run = [this](cli::Command& cmd, const std::vector<std::string>&) {
        pre_run_for_.push_back(cmd.Name());
        return shared::Ok();
      };
    }
    // exec_ is read each time a command asks for an executor, so a test can put a new fake in
    // exec_ between two runs without touching run_. The flags are only recorded; the same fake is
    // returned for a dry run.
    run_.new_executor = [this](bool dry_run, bool verbose) {
      settings_.push_back({dry_run, verbose});
      return exec_;
    };
  }

  // Returns a pointer owned by the group, or null if no direct child has that name. Aliases are
  // not considered.
  cli::Command* Find(std::string_view name) {
    for (const auto& child : group_->Commands()) {
      if (child->Name() == name) return child.get();
    }
    return nullptr;
  }

  // Runs one command line as a user would type it, without the program name. Only what is written
  // to the out stream, such as help, is kept in help_; what the commands print for the user is
  // found in output_.
  shared::Status Run(std::vector<std::string> args) {
    std::ostringstream out, err;
    auto status = cli::Execute(root_, args, out, err, run_);
    help_ = out.str();
    return status;
  }

  cli::Command root_{"nimbrel"};
  cli::Command* group_ = nullptr;
  std::shared_ptr<FakeExecutor> exec_ = std::make_shared<FakeExecutor>();
  ScriptedPrompter prompter_;
  // Must come after prompter_, whose address it takes, so that it is destroyed first.
  shared::ui::ScopedPrompter scoped_{&prompter_};
  OutputCapture output_;
  std::vector<std::string> pre_run_for_;
  std::string help_;
  RunContext run_;
  // dry-run and verbose of every executor the commands asked for.
  std::vector<std::pair<bool, bool>> settings_;
};

TEST_F(ClusterCommandTest, SurfaceOfTheGroup) {
  EXPECT_EQ(group_->use, "cluster");
  EXPECT_EQ(group_->aliases, std::vector<std::string>{"k"});
  std::vector<std::string> names;
  for (const auto& c : group_->Commands()) names.push_back(c->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"create", "delete", "list", "status", "cleanup"}));

  struct FlagCase {
    std::string command, flag, shorthand, default_text, usage;
  };
  const std::vector<FlagCase> cases = {
      {"cluster", "verbose", "v", "false", "Enable verbose output"},
      {"cluster", "force", "f", "false", "Skip confirmation prompts"},
      {"cluster", "dry-run", "", "false", "Show what would be done without executing"},
      {"create", "type", "t", "", "Cluster type (k3d, gke)"},
      {"create", "nodes", "n", "3", "Number of worker nodes (default 3)"},
      {"create", "version", "", "", "Kubernetes version"},
      {"create", "skip-wizard", "", "false", "Skip interactive wizard"},
      {"list", "quiet", "q", "false", "Only show cluster names"},
      {"list", "output", "o", "table", "Output format: table or json"},
      {"status", "output", "o", "table", "Output format: table or json"},
      {"status", "detailed", "d", "false", "Show detailed resource information"},
      {"status", "no-apps", "", "false", "Skip application status checking"},
      {"delete", "force", "f", "false", "Skip confirmation prompt"},
      {"cleanup", "force", "f", "false", "Enable aggressive cleanup (remove all images, volumes, networks)"},
  };
  // Starting from the group makes the "cluster" rows test the group's own flags, since no child
  // has that name.
  for (const auto& c : cases) {
    cli::Command* cmd = group_;
    for (const auto& child : group_->Commands()) {
      if (child->Name() == c.command) cmd = child.get();
    }
    // delete and cleanup define their own force with another usage text, so the lookup on them has
    // to prefer the child's flag over the group's flag of the same name.
    cli::Flag* flag = cmd->FindFlag(c.flag);
    ASSERT_NE(flag, nullptr) << c.command << " --" << c.flag;
    EXPECT_EQ(flag->shorthand(), c.shorthand) << c.flag;
    EXPECT_EQ(flag->default_text(), c.default_text) << c.flag;
    EXPECT_EQ(flag->usage(), c.usage) << c.flag;
  }
}

TEST_F(ClusterCommandTest, TooManyArgumentsFailBeforeAnyStep) {
  for (const char* command : {"create", "delete", "status", "cleanup"}) {
    auto status = Run({"cluster", command, "a", "b"});
    ASSERT_FALSE(status.has_value()) << command;
    EXPECT_EQ(status.error().message(), "accepts at most 1 arg(s), received 2");
  }
  // The argument count is checked before the pre-run hook, so a mistyped command does not first
  // send the user through the installation of tools.
  EXPECT_TRUE(pre_run_for_.empty());
  EXPECT_TRUE(exec_->Lines().empty());
}

TEST_F(ClusterCommandTest, NodeCountIsCheckedAfterThePrerequisites) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"cluster", "create", "--nodes", "0"}, "node count must be at least 1: 0"},
      {{"k", "create", "-n", "-2", "--skip-wizard"}, "node count must be at least 1: -2"},
      {{"cluster", "create", "--nodes", "100", "--skip-wizard"}, "node count must be between 1 and 99"},
  };
  // The first case leaves out --skip-wizard and no answer is scripted: a bad count must be refused
  // before the wizard asks anything. In the second, "-2" after -n has to be read as the flag's
  // value and not as another flag.
  for (const auto& [args, message] : cases) {
    auto status = Run(args);
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().message(), message);
  }
  // One entry per case shows that the hook ran each time before the count was refused.
  EXPECT_EQ(pre_run_for_, (std::vector<std::string>{"create", "create", "create"}));
  EXPECT_TRUE(exec_->Lines().empty());
  EXPECT_EQ(output_.text().find("Operation failed"), std::string::npos) << "no styled report for flag errors";
}

TEST_F(ClusterCommandTest, GroupFlagsReachTheCommandsExecutor) {
  exec_->On(kList, {0, Listing({"dev"}), ""});
  ASSERT_TRUE(Run({"cluster", "list", "--verbose", "--dry-run", "-q"}).has_value());
  // A single pair: the command asked for one executor only, and both group flags reached it.
  EXPECT_EQ(settings_, (std::vector<std::pair<bool, bool>>{{true, true}}));
  EXPECT_EQ(output_.text(), "dev\n");
  // The listing decides what a dry run would do: it is a read-only query.
  ASSERT_EQ(exec_->Calls().size(), 1U);
  // Were the query not marked as read-only, a dry run would skip it and have no clusters to show.
  EXPECT_TRUE(exec_->Calls()[0].ReadOnly);
}

TEST_F(ClusterCommandTest, ListIgnoresExtraWordsAndTheAliasWorks) {
  exec_->On(kList, {0, Listing({"dev", "demo"}), ""});
  // Unlike create, delete, status and cleanup, list puts no limit on its arguments.
  ASSERT_TRUE(Run({"k", "list", "extra", "words", "--quiet"}).has_value());
  EXPECT_EQ(output_.text(), "dev\ndemo\n");
  EXPECT_EQ(exec_->Lines(), std::vector<std::string>{kList});
}

// With -o json the document is everything the command prints.
TEST_F(ClusterCommandTest, ListAndStatusAsJSON) {
  exec_->On(kList, {0, Listing({"dev", "demo"}), ""});
  // --verbose and -q are added on purpose: neither may add a line to the document or shorten it,
  // or the parse below fails.
  ASSERT_TRUE(Run({"cluster", "list", "-o", "json", "--verbose", "-q"}).has_value());
  const auto list = nlohmann::json::parse(output_.text());
  ASSERT_EQ(list.size(), 2U);
  EXPECT_EQ(list[1]["name"], "demo");
  EXPECT_EQ(list[1]["kube_context"], "k3d-demo");
  // The port is a string in the node label of the listing and a number in the document.
  EXPECT_EQ(list[1]["api"]["port"], 6550);

  output_.clear();
  // The spaces around the name are trimmed before the lookup.
  ASSERT_TRUE(Run({"k", "status", " demo ", "--output=json"}).has_value());
  const auto one = nlohmann::json::parse(output_.text());
  // status prints the same object that list holds for that cluster, so a script can read both in
  // one way.
  EXPECT_EQ(one, list[1]);
  EXPECT_EQ(exec_->Lines(), (std::vector<std::string>{kList, kList})) << "one listing each";
}

TEST_F(ClusterCommandTest, JSONOfNoClustersAndOfNoCluster) {
  exec_->On(kList, {0, "[]", ""});
  ASSERT_TRUE(Run({"cluster", "list", "-o", "json"}).has_value());
  EXPECT_EQ(output_.text(), "[]\n");

  // Nobody to pick from a list: the name is required, and must exist.
  for (auto args : {std::vector<std::string>{"cluster", "status", "-o", "json"},
                    std::vector<std::string>{"cluster", "status", "ghost", "-o", "json"}}) {
    output_.clear();
    auto status = Run(args);
    ASSERT_FALSE(status.has_value());
    // The message belongs on the error line, so that standard output never holds something a JSON
    // reader would take for a result.
    EXPECT_TRUE(ShowsErrorLine(status.error())) << status.error().message();
    EXPECT_EQ(output_.text().find('{'), std::string::npos) << output_.text();
  }
}

TEST_F(ClusterCommandTest, GroupAloneShowsItsHelp) {
  ASSERT_TRUE(Run({"cluster"}).has_value());
  EXPECT_NE(help_.find("Cluster Management - Create, manage, and clean up Kubernetes clusters"), std::string::npos)
      << help_;
}

TEST_F(ClusterCommandTest, SkipWizardCreatesTheDefaultsFromTheFlags) {
  struct Case {
    std::vector<std::string> args;
    std::string name, agents, image;
  };
  const std::vector<Case> cases = {
      {{"cluster", "create", "--skip-wizard"}, "nimbrel-dev", "agents: 3", "image: rancher/k3s:v1.31.5-k3s1"},
      {{"cluster", "create", " a ", "--skip-wizard", "-n", "2", "--version", "v1.30.9-k3s1", "-t", "k3d"},
       "a", "agents: 2", "image: rancher/k3s:v1.30.9-k3s1"},
  };
  for (const auto& c : cases) {
    // Every case needs its own fake, because the limited replies and the index used at the end
    // both count from the first command.
    exec_ = std::make_shared<FakeExecutor>();
    // The first two listings find no cluster, so the name is free; later ones show it as created.
    exec_->On(kList, {0, "[]", ""}, 2);
    exec_->On(kList, {0, Listing({c.name.c_str()}), ""});
    std::string config;
    // The config file is read while the fake k3d runs, so the test does not rely on it still being
    // there after Run() returns. Of the arguments after the program name, cluster, create and the
    // option come first, which puts the path at index 3.
    exec_->OnCall("k3d cluster create", [&](const testing::ExecuteOptions& o) {
      std::ifstream in(o.Args.at(3));
      config.assign(std::istreambuf_iterator<char>(in), {});
      return FakeReply{};
    });
    ASSERT_TRUE(Run(c.args).has_value());
    // The indentation and the line end pin the whole value: without the newline, the name "a"
    // would also be found in a longer name.
    EXPECT_NE(config.find("  name: " + c.name + "\n"), std::string::npos) << config;
    EXPECT_NE(config.find(c.agents + "\n"), std::string::npos) << config;
    EXPECT_NE(config.find(c.image + "\n"), std::string::npos) << config;
    EXPECT_NE(output_.text().find("Proceeding with cluster creation..."), std::string::npos);
    // After creation the current context is switched to the new cluster, whose context is its name
    // with k3d- in front.
    EXPECT_EQ(exec_->Lines().at(3), "kubectl config use-context k3d-" + c.name);
  }
}

TEST_F(ClusterCommandTest, DryRunShowsTheDialogueAndSummaryAndRunsNothing) {
  // Without --skip-wizard the dry run still asks, and this picks an entry from the menu.
  prompter_.Push(Answer{std::string("Default configuration")});
  ASSERT_TRUE(Run({"cluster", "create", "--dry-run"}).has_value());
  EXPECT_NE(output_.text().find("DRY RUN MODE - No cluster will be created"), std::string::npos);
  EXPECT_NE(output_.text().find("Version: latest"), std::string::npos);
  EXPECT_TRUE(exec_->Lines().empty());
}

TEST_F(ClusterCommandTest, DeleteWithForceRunsExactlyTheseCommands) {
  // Used once, for the listing before the deletion. The listing made by the check afterwards gets
  // the empty one below; if it got this reply again, dev would be reported as left behind.
  exec_->On(kList, {0, Listing({"dev"}), ""}, 1);
  exec_->On(kList, {0, "[]", ""});
  ASSERT_TRUE(Run({"cluster", "delete", "dev", "-f"}).has_value());
  EXPECT_EQ(exec_->Lines(),
            (std::vector<std::string>{kList, "k3d cluster get dev", "k3d cluster delete dev",
                                      // Then what it may have left behind.
                                      kList, "docker ps -a --filter label=k3d.cluster=dev --format {{.ID}} {{.Names}}",
                                      "docker network ls --filter label=k3d.cluster=dev --format {{.Name}}",
                                      "docker volume ls --filter name=k3d-dev-images --format {{.Name}}",
                                      "kubectl config get-contexts -o name"}));
  // With -f and a name given, neither a confirmation nor a choice of cluster is needed.
  EXPECT_TRUE(prompter_.asked.empty());
  EXPECT_NE(output_.text().find("Cluster 'dev' deleted successfully"), std::string::npos);
}

TEST_F(ClusterCommandTest, DeleteThatLeavesThingsBehindIsNotASuccess) {
  exec_->On(kList, {0, Listing({"dev"}), ""}, 1);
  exec_->On(kList, {0, "[]", ""});
  // k3d no longer lists the cluster, but its network remains, and that alone turns the deletion
  // into a failure.
  exec_->On("docker network ls", {0, "k3d-dev\n", ""});
  auto status = Run({"cluster", "delete", "dev", "-f"});
  ASSERT_FALSE(status.has_value());
  // Status 1 with the report already printed, so no second error line follows.
  EXPECT_EQ(shared::ReportedExitCode(status.error()), 1);
  EXPECT_NE(output_.text().find("network k3d-dev  docker network rm k3d-dev\n"), std::string::npos) << output_.text();
  EXPECT_EQ(output_.text().find("deleted successfully"), std::string::npos);

  // A dry run deletes nothing, so nothing is looked for.
  exec_ = std::make_shared<FakeExecutor>();
  exec_->On(kList, {0, Listing({"dev"}), ""});
  ASSERT_TRUE(Run({"cluster", "delete", "dev", "-f", "--dry-run"}).has_value());
  // The delete line appears because the fake records whatever it is given and ignores the dry-run
  // setting. What counts is that the five follow-up queries are missing.
  EXPECT_EQ(exec_->Lines(), (std::vector<std::string>{kList, "k3d cluster get dev", "k3d cluster delete dev"}));
}

TEST_F(ClusterCommandTest, CleanupWithForceStillAsks) {
  exec_->On(kList, {0, Listing({"dev"}), ""});
  // On this command -f selects the aggressive cleanup and does not skip the question. Declining is
  // a normal outcome, so the run still succeeds, with the listing as its only command.
  prompter_.Push(Answer{false});
  ASSERT_TRUE(Run({"k", "c", "dev", "-f"}).has_value());
  ASSERT_EQ(prompter_.asked.size(), 1U);
  EXPECT_NE(prompter_.asked[0].find("AGGRESSIVE"), std::string::npos);
  EXPECT_NE(output_.text().find("Cleanup cancelled."), std::string::npos);
  EXPECT_EQ(exec_->Lines(), std::vector<std::string>{kList});
}

TEST_F(ClusterCommandTest, CleanupRunsOnTheChosenCluster) {
  exec_->On(kList, {0, Listing({"dev"}), ""});
  prompter_.Push(Answer{true});
  ASSERT_TRUE(Run({"cluster", "cleanup", "dev"}).has_value());
  auto lines = exec_->Lines();
  ASSERT_GE(lines.size(), 3U);
  EXPECT_EQ(lines[0], kList);
  EXPECT_EQ(lines[1], "k3d cluster get dev");
  // Each helm and kubectl call must name the cluster's context; without it the call would act on
  // whatever context is current, perhaps another cluster. The two programs spell the option
  // differently.
  for (size_t i = 2; i < lines.size(); ++i) {
    if (lines[i].rfind("helm", 0) == 0) {
      EXPECT_NE(lines[i].find("--kube-context k3d-dev"), std::string::npos) << lines[i];
    }
    if (lines[i].rfind("kubectl", 0) == 0) {
      EXPECT_NE(lines[i].find("--context k3d-dev"), std::string::npos) << lines[i];
    }
  }
  EXPECT_NE(output_.text().find("Cluster 'dev' cleanup completed"), std::string::npos);
}

// ---- the error wrapper ----

TEST(ShowsErrorLineTest, OnlyTheFourPhrases) {
  struct Case {
    const char* text;
    bool shown;
  };
  // The last two cases mark the limits of the match: it is case-sensitive, and a failed delete
  // does not count although a failed create with the same wording does.
  for (auto c : {Case{"cluster 'x' not found", true}, Case{"cluster create operation failed for 'x': boom", true},
                 Case{"cluster name 'x_' is invalid: ...", true}, Case{"node count must be at least 1: 0", true},
                 Case{"failed to list clusters: boom", false}, Case{"Not Found", false},
                 Case{"cluster delete operation failed for 'x'", false}}) {
    EXPECT_EQ(ShowsErrorLine(shared::Error(c.text)), c.shown) << c.text;
  }
}

TEST(WrapperTest, PhrasesGoToTheErrorLineOthersEndReported) {
  struct Case {
    const char* name;
    shared::Status outcome;
    int exit_code;  // -1: returned as it is, for the "Error: " line
    bool report;    // the styled report was printed
  };
  // The phrase case prints the report and hands its error back unreported, so the caller still
  // writes the error line. The last case was reported before it got here: its status passes
  // through and nothing is printed twice.
  const std::vector<Case> cases = {
      {"phrase", shared::Fail("cluster 'g' not found"), -1, true},
      {"other failure", shared::Fail("failed to list clusters: boom"), 1, true},
      {"reported earlier", shared::Fail(shared::Reported(1, shared::Error("x"))), 1, false},
  };
  for (const auto& c : cases) {
    OutputCapture out;
    auto status = WrapCommandWithCommonSetup(c.outcome, false);
    ASSERT_FALSE(status.has_value()) << c.name;
    EXPECT_EQ(shared::ReportedExitCode(status.error()), c.exit_code) << c.name;
    EXPECT_EQ(out.text().find("Operation failed") != std::string::npos, c.report) << c.name;
  }
  // Success passes through unchanged.
  EXPECT_TRUE(WrapCommandWithCommonSetup(shared::Ok(), false).has_value());
}

TEST_F(ClusterCommandTest, ListFailureIsWrappedAndEndsReported) {
  exec_->On(kList, {1, "", "k3d broke"});
  // Without a name, status, delete and cleanup must list the clusters to offer a choice, so all
  // four commands meet the same failure. The reply has no use limit and serves every round.
  for (const char* command : {"list", "status", "delete", "cleanup"}) {
    auto status = Run({"cluster", command});
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(shared::ReportedExitCode(status.error()), 1) << command;
    // The phrase stands twice in the expected message, once more than a single wrapping would
    // give; a change to either layer's wording shows up here.
    EXPECT_EQ(status.error().message().rfind("failed to list clusters: failed to list clusters: ", 0), 0U)
        << status.error().message();
  }
}

TEST_F(ClusterCommandTest, StatusOfAMissingClusterAndBadNames) {
  // A listing that works but lacks the name gives "not found", which is distinct from a listing
  // that fails.
  exec_->On(kList, {0, Listing({"dev"}), ""});
  auto status = Run({"cluster", "status", "ghost"});
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().message(), "cluster 'ghost' not found");

  // The underscore is what makes the name invalid; letters, digits and inner hyphens are allowed.
  auto created = Run({"cluster", "create", "bad_name", "--skip-wizard"});
  ASSERT_FALSE(created.has_value());
  EXPECT_EQ(created.error().message(),
            "cluster name 'bad_name' is invalid: must contain only letters, numbers, and hyphens, and must start and "
            "end with an alphanumeric character");
}

// A name that looks like an option never reaches k3d, from the user or from the listing.
TEST_F(ClusterCommandTest, NamesThatLookLikeOptionsNeverReachK3d) {
  // The listing itself contains --all, so the name is refused for its form and not because no such
  // cluster exists.
  exec_->On(kList, {0, Listing({"dev", "--all"}), ""});
  // The bare -- ends the flags, so the word after it arrives as a cluster name and not as an
  // unknown option.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"cluster", "delete", "-f", "--", "--all"},
                                               std::vector<std::string>{"cluster", "status", "--", "-x"}}) {
    auto status = Run(args);
    ASSERT_FALSE(status.has_value());
    EXPECT_NE(status.error().message().find("is invalid"), std::string::npos) << status.error().message();
  }
  // A listing may have run before the refusal, but no other command, so the name never became an
  // argument.
  for (const auto& line : exec_->Lines()) EXPECT_EQ(line, kList);

  exec_->On(kList, {0, Listing({"dev", "--all"}), ""});
  // A listed name of this form is left out with a notice giving the count, and the valid clusters
  // are still shown.
  ASSERT_TRUE(Run({"cluster", "list", "-q"}).has_value());
  EXPECT_NE(output_.text().find("dev\n"), std::string::npos);
  EXPECT_EQ(output_.text().find("--all\n"), std::string::npos);
  EXPECT_NE(output_.text().find("Ignoring 1 cluster(s)"), std::string::npos);
}

TEST_F(ClusterCommandTest, VersionMustBeAnImageTag) {
  // The version ends up in the config file as the tag on the image line, where a line break would
  // start a second key. It is refused before any program is started.
  auto status = Run({"cluster", "create", "--skip-wizard", "--version", "v1\nimage: evil"});
  ASSERT_FALSE(status.has_value());
  EXPECT_NE(status.error().message().find("must be an image tag"), std::string::npos);
  EXPECT_TRUE(exec_->Lines().empty());
}

}  // namespace
}  // namespace nimbrel::cmd
