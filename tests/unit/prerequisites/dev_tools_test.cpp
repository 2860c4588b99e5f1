/*
 * Runs the intercept and scaffold prerequisite checks against a scripted machine and compares what
 * they return, ask, run and print. A test names the programs on the search path through Options,
 * queues an answer if a question is expected, and calls the check. It then looks at the returned
 * error, the prompter's list of questions, the executor's command lines and the captured output.
 * Answers and command replies have to be set up before the check is called, because it runs to its
 * end in that one call.
 */
#include <gtest/gtest.h>

#include "dev/services/workflow_prerequisites.h"
#include "shared/error/outcome.h"
#include "support/output_capture.h"
#include "support/scripted_prompter.h"
#include "unit/prerequisites/tool_machine.h"

namespace nimbrel::dev {
namespace {

using testing::Answer;
using testing::FakeReply;

// Lists exactly one cluster and never fails, so the outcome of a test depends on the tools alone.
class OneCluster : public cluster::ClusterLister {
 public:
  shared::Result<std::vector<cluster::ClusterInfo>> ListClusters() override {
    cluster::ClusterInfo info;
    info.Name = "dev";
    return std::vector<cluster::ClusterInfo>{info};
  }
};

class DevToolsTest : public ::testing::Test {
 protected:
  // guard_ takes the address of prompter_, so prompter_ has to stay declared above it: it is then
  // built first and destroyed last.
  DevToolsTest() : guard_(&prompter_) {}

  PrerequisiteOptions Options(std::set<std::string> on_path) {
    // The lookup made by Env() refers to machine_ and not to a copy of this set, so a tool that a
    // scripted installation adds later is found by the check already running.
    machine_.on_path = std::move(on_path);
    PrerequisiteOptions options;
    // Env() copies the platform and the interactive flag, so a test has to change those before it
    // calls Options.
    options.Env = machine_.Env();
    options.Clusters = &clusters_;
    return options;
  }

  testing::ToolMachine machine_;
  OneCluster clusters_;
  testing::ScriptedPrompter prompter_;
  shared::ui::ScopedPrompter guard_;
  testing::OutputCapture capture_;
};

TEST_F(DevToolsTest, AllPresentAndAClusterPrintsNothing) {
  ASSERT_TRUE(CheckInterceptPrerequisites(Options({"telepresence", "jq"})));
  ASSERT_TRUE(CheckScaffoldPrerequisites(Options({"skaffold"})));
  EXPECT_EQ(capture_.text(), "");
  EXPECT_TRUE(prompter_.asked.empty());
  EXPECT_TRUE(machine_.executor->Lines().empty());  // being on the search path is the whole check
}

TEST_F(DevToolsTest, WithoutHomebrewBothMissingGetInstructionsWithoutAQuestion) {
  // The machine is interactive by default, so it is the lack of brew, not of a terminal, that
  // rules the question out.
  auto checked = CheckInterceptPrerequisites(Options({}));
  ASSERT_FALSE(checked);
  // Nobody said no: nothing here could install them.
  EXPECT_EQ(shared::EndingOf(checked.error()), shared::Ending::kFailed);
  EXPECT_EQ(shared::ReportedExitCode(checked.error()), 1);
  EXPECT_TRUE(prompter_.asked.empty());
  const std::string& out = capture_.text();
  EXPECT_NE(out.find("Missing Prerequisites: telepresence, jq\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Installation skipped. Here are manual installation instructions:"), std::string::npos);
  EXPECT_NE(out.find("telepresence | Install from https://telepresence.io/docs/install/client"), std::string::npos)
      << out;
  // Names are padded to the longest one: telepresence has 12 letters, so jq gets 10 spaces of
  // padding and one more before the bar.
  EXPECT_NE(out.find("jq           | jq: Install from https://jqlang.github.io/jq/download/"), std::string::npos)
      << out;
  EXPECT_EQ(out.find("No clusters found"), std::string::npos);  // stops before the cluster check
}

TEST_F(DevToolsTest, OnlyTheMissingToolsAreInTheTable) {
  auto checked = CheckInterceptPrerequisites(Options({"telepresence"}));
  ASSERT_FALSE(checked);
  EXPECT_EQ(capture_.text().find("telepresence |"), std::string::npos) << capture_.text();
  // With telepresence gone from the table the name column shrinks from 12 characters to 4, which
  // leaves three spaces after jq.
  EXPECT_NE(capture_.text().find("jq   | jq: Install from"), std::string::npos) << capture_.text();
}

TEST_F(DevToolsTest, NoTerminalMeansNoQuestion) {
  machine_.interactive = false;
  // Homebrew is there, so only the missing terminal can hold the question back.
  auto checked = CheckScaffoldPrerequisites(Options({"brew"}));
  ASSERT_FALSE(checked);
  // Nobody said no: nothing here could install them.
  EXPECT_EQ(shared::EndingOf(checked.error()), shared::Ending::kFailed);
  EXPECT_TRUE(prompter_.asked.empty());
  EXPECT_TRUE(machine_.executor->Lines().empty());
}

TEST_F(DevToolsTest, DeclinedShowsInstructionsAndEndsWithStatusOne) {
  prompter_.Push(Answer{false});
  auto checked = CheckScaffoldPrerequisites(Options({"brew"}));
  ASSERT_FALSE(checked);
  // A refusal by the user is a different ending from kFailed, though both report exit code 1.
  EXPECT_TRUE(shared::IsDeclined(checked.error()));
  EXPECT_EQ(shared::ReportedExitCode(checked.error()), 1);
  EXPECT_EQ(prompter_.asked, (std::vector<std::string>{"confirm: Would you like me to install them automatically?"}));
  EXPECT_NE(capture_.text().find("Run 'brew install skaffold' or download from "
                                 "https://skaffold.dev/docs/install/#standalone-binary"),
            std::string::npos)
      << capture_.text();
}

TEST_F(DevToolsTest, AcceptedInstallsWithHomebrewInOrder) {
  prompter_.Push(Answer{true});
  // brew puts each tool on PATH.
  machine_.executor->OnCall("brew install", [this](const auto& options) {
    const std::string& formula = options.Args[1];
    // Keeps what follows the last slash, so the telepresence formula gives "telepresence-oss",
    // which is entered under its program name. For "jq" rfind finds no slash and returns npos;
    // adding 1 wraps to 0 and the whole name is kept.
    machine_.on_path.insert(formula.substr(formula.rfind('/') + 1) == "telepresence-oss" ? "telepresence" : formula);
    return FakeReply{};
  });
  ASSERT_TRUE(CheckInterceptPrerequisites(Options({"brew"})));
  EXPECT_EQ(machine_.executor->Lines(),
            (std::vector<std::string>{"brew install telepresenceio/telepresence/telepresence-oss", "brew install jq"}));
  const std::string& out = capture_.text();
  EXPECT_NE(out.find("Starting installation of 2 tool(s): telepresence, jq\n"), std::string::npos) << out;
  EXPECT_NE(out.find("jq installed successfully"), std::string::npos) << out;
  EXPECT_EQ(out.find("All "), std::string::npos) << out;  // no closing success line here
}

TEST_F(DevToolsTest, FailedInstallationStopsAtTheFirstTool) {
  prompter_.Push(Answer{true});
  // Every brew install call gets this non-zero exit, so a second attempt would show up in the
  // executor's lines.
  machine_.executor->On("brew install", FakeReply{1, "", "no bottle"});
  auto checked = CheckInterceptPrerequisites(Options({"brew"}));
  ASSERT_FALSE(checked);
  EXPECT_TRUE(checked.error().message().starts_with("failed to install telepresence: brew install "))
      << checked.error().message();
  // One command only: jq is missing too, but is not tried after telepresence has failed.
  EXPECT_EQ(machine_.executor->Lines().size(), 1u);
  EXPECT_NE(capture_.text().find("Please install telepresence manually: Install from "), std::string::npos);
}

TEST_F(DevToolsTest, InstalledButStillNotOnPathIsAFailure) {
  prompter_.Push(Answer{true});
  // No reply is scripted for brew and nothing adds skaffold to on_path, so the error comes from
  // looking for the tool again after the installation.
  auto checked = CheckScaffoldPrerequisites(Options({"brew"}));
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().message(), "failed to install skaffold: skaffold is still not on the search path");
  EXPECT_NE(capture_.text().find("Failed to install skaffold: skaffold is still not on the search path"),
            std::string::npos);
}

}  // namespace
}  // namespace nimbrel::dev
