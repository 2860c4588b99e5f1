// The cluster command group run through the command-line layer with a fake
// executor: its surface (names, aliases, flags), the order of its checks,
// the commands each action runs and the error wrapper's exit statuses.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "cli/execute.h"
#include "cmd/cluster/actions.h"
#include "cmd/cluster/cluster_command.h"
#include "cmd/cluster/command_setup.h"
#include "cmd/cluster/flags.h"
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

std::string Listing(std::initializer_list<const char*> names) {
  std::string out = "[";
  for (const char* n : names) {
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
    ResetGlobalFlags();
    AddClusterCommand(root);
    group = root.Commands().front().get();
    group->persistent_pre_run = [this](cli::Command& cmd, const std::vector<std::string>&) {
      pre_run_for.push_back(cmd.Name());
      return shared::Ok();
    };
    GetGlobalFlags().Executor = exec;
  }
  ~ClusterCommandTest() override { ResetGlobalFlags(); }

  shared::Status Run(std::vector<std::string> args) {
    std::ostringstream out, err;
    auto status = cli::Execute(root, args, out, err);
    help = out.str();
    return status;
  }

  cli::Command root{"nimbrel"};
  cli::Command* group = nullptr;
  std::shared_ptr<FakeExecutor> exec = std::make_shared<FakeExecutor>();
  ScriptedPrompter prompter;
  shared::ui::ScopedPrompter scoped{&prompter};
  OutputCapture output;
  std::vector<std::string> pre_run_for;
  std::string help;
};

TEST_F(ClusterCommandTest, SurfaceOfTheGroup) {
  EXPECT_EQ(group->use, "cluster");
  EXPECT_EQ(group->aliases, std::vector<std::string>{"k"});
  std::vector<std::string> names;
  for (const auto& c : group->Commands()) names.push_back(c->Name());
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
      {"status", "detailed", "d", "false", "Show detailed resource information"},
      {"status", "no-apps", "", "false", "Skip application status checking"},
      {"delete", "force", "f", "false", "Skip confirmation prompt"},
      {"cleanup", "force", "f", "false", "Enable aggressive cleanup (remove all images, volumes, networks)"},
  };
  for (const auto& c : cases) {
    cli::Command* cmd = group;
    for (const auto& child : group->Commands()) {
      if (child->Name() == c.command) cmd = child.get();
    }
    cli::Flag* flag = cmd->FindFlag(c.flag);
    ASSERT_NE(flag, nullptr) << c.command << " --" << c.flag;
    EXPECT_EQ(flag->shorthand(), c.shorthand) << c.flag;
    EXPECT_EQ(flag->default_text(), c.default_text) << c.flag;
    EXPECT_EQ(flag->usage(), c.usage) << c.flag;
  }
  // Registering stores the defaults.
  EXPECT_EQ(GetGlobalFlags().Create.NodeCount, 3);
}

TEST_F(ClusterCommandTest, TooManyArgumentsFailBeforeAnyStep) {
  for (const char* command : {"create", "delete", "status", "cleanup"}) {
    auto status = Run({"cluster", command, "a", "b"});
    ASSERT_FALSE(status.has_value()) << command;
    EXPECT_EQ(status.error().message(), "accepts at most 1 arg(s), received 2");
  }
  EXPECT_TRUE(pre_run_for.empty());
  EXPECT_TRUE(exec->Lines().empty());
}

TEST_F(ClusterCommandTest, NodeCountIsCheckedAfterThePrerequisites) {
  for (auto args : {std::vector<std::string>{"cluster", "create", "--nodes", "0"},
                    std::vector<std::string>{"k", "create", "-n", "-2", "--skip-wizard"}}) {
    auto status = Run(args);
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().message().rfind("node count must be at least 1: ", 0), 0U);
  }
  EXPECT_EQ(pre_run_for, (std::vector<std::string>{"create", "create"}));
  EXPECT_TRUE(exec->Lines().empty());
  EXPECT_EQ(output.text().find("Operation failed"), std::string::npos) << "no styled report for flag errors";
}

TEST_F(ClusterCommandTest, GroupFlagsReachEveryCommandRecord) {
  exec->On(kList, {0, Listing({"dev"}), ""});
  ASSERT_TRUE(Run({"cluster", "list", "--verbose", "--dry-run", "-q"}).has_value());
  const FlagContainer& flags = GetGlobalFlags();
  EXPECT_TRUE(flags.Global.Verbose);
  for (const CommonFlags* c : {&flags.Create.Common, &flags.List.Common, &flags.Status.Common,
                               &flags.Delete.Common, &flags.Cleanup.Common}) {
    EXPECT_TRUE(c->Verbose);
    EXPECT_TRUE(c->DryRun);
    EXPECT_FALSE(c->Force);
  }
  EXPECT_EQ(output.text(), "dev\n");
}

TEST_F(ClusterCommandTest, ListIgnoresExtraWordsAndTheAliasWorks) {
  exec->On(kList, {0, Listing({"dev", "demo"}), ""});
  ASSERT_TRUE(Run({"k", "list", "extra", "words", "--quiet"}).has_value());
  EXPECT_EQ(output.text(), "dev\ndemo\n");
  EXPECT_EQ(exec->Lines(), std::vector<std::string>{kList});
}

TEST_F(ClusterCommandTest, GroupAloneShowsItsHelp) {
  ASSERT_TRUE(Run({"cluster"}).has_value());
  EXPECT_NE(help.find("Cluster Management - Create, manage, and clean up Kubernetes clusters"), std::string::npos)
      << help;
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
    exec = std::make_shared<FakeExecutor>();
    GetGlobalFlags().Executor = exec;
    exec->On(kList, {0, "[]", ""}, 2);
    exec->On(kList, {0, Listing({c.name.c_str()}), ""});
    std::string config;
    exec->OnCall("k3d cluster create", [&](const testing::ExecuteOptions& o) {
      std::ifstream in(o.Args.at(3));
      config.assign(std::istreambuf_iterator<char>(in), {});
      return FakeReply{};
    });
    ASSERT_TRUE(Run(c.args).has_value());
    EXPECT_NE(config.find("  name: " + c.name + "\n"), std::string::npos) << config;
    EXPECT_NE(config.find(c.agents + "\n"), std::string::npos) << config;
    EXPECT_NE(config.find(c.image + "\n"), std::string::npos) << config;
    EXPECT_NE(output.text().find("Proceeding with cluster creation..."), std::string::npos);
    EXPECT_EQ(exec->Lines().at(3), "kubectl config use-context k3d-" + c.name);
  }
}

TEST_F(ClusterCommandTest, DryRunShowsTheDialogueAndSummaryAndRunsNothing) {
  prompter.Push(Answer{std::string("Default configuration")});
  ASSERT_TRUE(Run({"cluster", "create", "--dry-run"}).has_value());
  EXPECT_NE(output.text().find("DRY RUN MODE - No cluster will be created"), std::string::npos);
  EXPECT_NE(output.text().find("Version: latest"), std::string::npos);
  EXPECT_TRUE(exec->Lines().empty());
}

TEST_F(ClusterCommandTest, DeleteWithForceRunsExactlyTheseCommands) {
  exec->On(kList, {0, Listing({"dev"}), ""});
  ASSERT_TRUE(Run({"cluster", "delete", "dev", "-f"}).has_value());
  EXPECT_EQ(exec->Lines(), (std::vector<std::string>{kList, "k3d cluster get dev", "k3d cluster delete dev"}));
  EXPECT_TRUE(prompter.asked.empty());
  EXPECT_NE(output.text().find("Cluster 'dev' deleted successfully"), std::string::npos);
}

TEST_F(ClusterCommandTest, CleanupWithForceStillAsks) {
  exec->On(kList, {0, Listing({"dev"}), ""});
  prompter.Push(Answer{false});
  ASSERT_TRUE(Run({"k", "c", "dev", "-f"}).has_value());
  ASSERT_EQ(prompter.asked.size(), 1U);
  EXPECT_NE(prompter.asked[0].find("AGGRESSIVE"), std::string::npos);
  EXPECT_NE(output.text().find("Cleanup cancelled."), std::string::npos);
  EXPECT_EQ(exec->Lines(), std::vector<std::string>{kList});
}

TEST_F(ClusterCommandTest, CleanupRunsOnTheChosenCluster) {
  exec->On(kList, {0, Listing({"dev"}), ""});
  prompter.Push(Answer{true});
  ASSERT_TRUE(Run({"cluster", "cleanup", "dev"}).has_value());
  auto lines = exec->Lines();
  ASSERT_GE(lines.size(), 3U);
  EXPECT_EQ(lines[0], kList);
  EXPECT_EQ(lines[1], "k3d cluster get dev");
  for (size_t i = 2; i < lines.size(); ++i) {
    if (lines[i].rfind("helm", 0) == 0) {
      EXPECT_NE(lines[i].find("--kube-context k3d-dev"), std::string::npos) << lines[i];
    }
    if (lines[i].rfind("kubectl", 0) == 0) {
      EXPECT_NE(lines[i].find("--context k3d-dev"), std::string::npos) << lines[i];
    }
  }
  EXPECT_NE(output.text().find("Cluster 'dev' cleanup completed"), std::string::npos);
}

// ---- the error wrapper ----

TEST(ShowsErrorLineTest, OnlyTheFourPhrases) {
  struct Case {
    const char* text;
    bool shown;
  };
  for (auto c : {Case{"cluster 'x' not found", true}, Case{"cluster create operation failed for 'x': boom", true},
                 Case{"cluster name 'x_' is invalid: ...", true}, Case{"node count must be at least 1: 0", true},
                 Case{"failed to list clusters: boom", false}, Case{"Not Found", false},
                 Case{"cluster delete operation failed for 'x'", false}}) {
    EXPECT_EQ(ShowsErrorLine(shared::Error(c.text)), c.shown) << c.text;
  }
}

TEST(WrapperTest, ReportedErrorsWithThePhrasesAreReturned) {
  ResetGlobalFlags();
  OutputCapture out;
  cli::Command cmd("x");
  auto hook = WrapCommandWithCommonSetup([](const Args&) { return shared::Status(shared::Fail("cluster 'g' not found")); });
  auto status = hook(cmd, {});
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().message(), "cluster 'g' not found");
  EXPECT_NE(out.text().find("Operation failed"), std::string::npos);
  EXPECT_TRUE(WrapCommandWithCommonSetup([](const Args&) { return shared::Ok(); })(cmd, {}).has_value());
}

TEST(WrapperDeathTest, OtherErrorsEndTheProcessWithStatusOneAfterTheReport) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        cli::Command cmd("x");
        auto hook =
            WrapCommandWithCommonSetup([](const Args&) { return shared::Status(shared::Fail("failed to list clusters: boom")); });
        (void)hook(cmd, {});
      },
      ::testing::ExitedWithCode(1), "");
}

TEST(ActionTest, ListFailureIsWrapped) {
  ResetGlobalFlags();
  auto exec = std::make_shared<FakeExecutor>();
  exec->On(kList, {1, "", "k3d broke"});
  GetGlobalFlags().Executor = exec;
  OutputCapture out;
  for (auto run : {RunList, RunStatus, RunDelete, RunCleanup}) {
    auto status = run({});
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().message().rfind("failed to list clusters: failed to list clusters: ", 0), 0U)
        << status.error().message();
  }
  ResetGlobalFlags();
}

TEST(ActionTest, StatusOfAMissingClusterAndBadCreateNames) {
  ResetGlobalFlags();
  auto exec = std::make_shared<FakeExecutor>();
  exec->On(kList, {0, Listing({"dev"}), ""});
  GetGlobalFlags().Executor = exec;
  OutputCapture out;
  auto status = RunStatus({"ghost"});
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().message(), "cluster 'ghost' not found");

  GetGlobalFlags().Create.SkipWizard = true;
  auto created = RunCreate({"bad_name"});
  ASSERT_FALSE(created.has_value());
  EXPECT_EQ(created.error().message(),
            "cluster name 'bad_name' is invalid: must contain only letters, numbers, and hyphens, and must start and "
            "end with an alphanumeric character");
  ResetGlobalFlags();
}

}  // namespace
}  // namespace nimbrel::cmd
