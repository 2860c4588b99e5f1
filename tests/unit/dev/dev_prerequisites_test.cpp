/*
 * Exercises the checks that come before an intercept or a scaffold: the needed tools must be on
 * PATH and at least one cluster must exist. Control goes from the tool lookup to a question about
 * installing with Homebrew, then to the installation and a second lookup, and last to the cluster
 * check. Fakes for the search path, the command runner, the cluster list and the prompt let the
 * tests choose where that path ends. What they compare is the returned error, its exit status, the
 * questions asked, the commands run and the printed text.
 */
#include <gtest/gtest.h>

#include <set>

#include "dev/models/dev_errors.h"
#include "dev/prerequisites/dev_prerequisites.h"
#include "dev/prerequisites/tool_installers.h"
#include "shared/error/outcome.h"
#include "support/fake_executor.h"
#include "support/output_capture.h"
#include "support/scripted_prompter.h"
#include "unit/dev/dev_test_support.h"

namespace nimbrel::dev::prerequisites {
namespace {

using testing::Answer;
using testing::FakeExecutor;
using testing::FakeReply;
using testing::Reply;

// Hands out whatever list a test has left in clusters; fail takes precedence, even over a filled
// list.
class FakeClusters : public cluster::ClusterLister {
 public:
  shared::Result<std::vector<cluster::ClusterInfo>> ListClusters() override {
    if (fail) return shared::Fail("docker unavailable");
    return clusters;
  }
  std::vector<cluster::ClusterInfo> clusters;
  bool fail = false;
};

// Starts with one cluster, so that tests about tools are not ended by the cluster check. guard_ is
// given the address of prompter_ and is declared after it, so it is destroyed first, while the
// prompter still exists.
class DevPrerequisitesTest : public ::testing::Test {
 protected:
  DevPrerequisitesTest() : guard_(&prompter_) {
    cluster::ClusterInfo info;
    info.Name = "dev";
    clusters_.clusters.push_back(info);
  }

  // Replaces the fake PATH and builds options that read it. The lookup captures this and consults
  // on_path_ at each call, so a tool added while a check is running is found by the next lookup. A
  // further call to Options also changes what earlier options see. The platform is fixed so that
  // messages do not depend on the host.
  PrerequisiteOptions Options(std::set<std::string> on_path, bool interactive = true) {
    on_path_ = std::move(on_path);
    PrerequisiteOptions options;
    options.Env.executor = executor_;
    options.Env.look_path = [this](const std::string& name) -> std::optional<std::string> {
      if (!on_path_.contains(name)) return std::nullopt;
      return "/usr/bin/" + name;
    };
    options.Env.platform = cluster::Platform::kLinux;
    options.Clusters = &clusters_;
    options.Interactive = interactive;
    return options;
  }

  std::set<std::string> on_path_;
  std::shared_ptr<FakeExecutor> executor_ = std::make_shared<FakeExecutor>();
  FakeClusters clusters_;
  testing::ScriptedPrompter prompter_;
  shared::ui::ScopedPrompter guard_;
  testing::OutputCapture capture_;
  shared::Context ctx_ = shared::Context::Background();
};

// Homebrew is not on this PATH, which shows that it matters only once a tool is missing.
TEST_F(DevPrerequisitesTest, AllPresentAndAClusterPrintsNothing) {
  ASSERT_TRUE(CheckInterceptPrerequisites(ctx_, Options({"telepresence", "jq"})));
  ASSERT_TRUE(CheckScaffoldPrerequisites(ctx_, Options({"skaffold"})));
  EXPECT_EQ(capture_.text(), "");
  EXPECT_TRUE(prompter_.asked.empty());
}

// The first round has an empty list, the second a lister that fails. Both have to end in the same
// error and advice, so a failing lister counts as having no clusters.
TEST_F(DevPrerequisitesTest, NoClusterEndsWithStatusOne) {
  for (bool fail : {false, true}) {
    clusters_.clusters.clear();
    clusters_.fail = fail;
    // Without this the second round could pass on the text printed by the first.
    capture_.clear();
    auto checked = CheckScaffoldPrerequisites(ctx_, Options({"skaffold"}));
    ASSERT_FALSE(checked);
    EXPECT_EQ(shared::ReportedExitCode(checked.error()), 1);
    EXPECT_NE(shared::as<ErrNoClusters>(checked.error()), nullptr);
    EXPECT_NE(capture_.text().find("No clusters found. Create a cluster first with: nimbrel cluster create"),
              std::string::npos);
  }
}

// With no Homebrew there is nothing to offer, so the check ends as if the user had said no, with
// status 1.
TEST_F(DevPrerequisitesTest, WithoutHomebrewBothMissingGetInstructionsWithoutAQuestion) {
  auto checked = CheckInterceptPrerequisites(ctx_, Options({}));
  ASSERT_FALSE(checked);
  EXPECT_TRUE(shared::IsDeclined(checked.error()));
  EXPECT_EQ(shared::ReportedExitCode(checked.error()), 1);
  EXPECT_TRUE(prompter_.asked.empty());
  const std::string& out = capture_.text();
  EXPECT_NE(out.find("Missing Prerequisites: telepresence, jq"), std::string::npos) << out;
  EXPECT_NE(out.find("Installation skipped. Here are manual installation instructions:"), std::string::npos);
  EXPECT_NE(out.find("telepresence | Install from https://telepresence.io/docs/install/client"), std::string::npos)
      << out;
  // The name column is as wide as its longest entry: telepresence has 12 letters, so jq is padded
  // with ten spaces.
  EXPECT_NE(out.find("jq           | jq: Install from https://jqlang.github.io/jq/download/"), std::string::npos)
      << out;
  EXPECT_EQ(out.find("No clusters found"), std::string::npos);  // stops before the cluster check
}

// Homebrew is present here, so the missing terminal alone holds back the question. Without consent
// no command may run.
TEST_F(DevPrerequisitesTest, NoTerminalMeansNoQuestion) {
  auto checked = CheckScaffoldPrerequisites(ctx_, Options({"brew"}, /*interactive=*/false));
  ASSERT_FALSE(checked);
  EXPECT_TRUE(shared::IsDeclined(checked.error()));
  EXPECT_TRUE(prompter_.asked.empty());
  EXPECT_TRUE(executor_->Lines().empty());
}

TEST_F(DevPrerequisitesTest, DeclinedShowsInstructionsAndEndsWithStatusOne) {
  prompter_.Push(Answer{false});
  auto checked = CheckScaffoldPrerequisites(ctx_, Options({"brew"}));
  ASSERT_FALSE(checked);
  EXPECT_TRUE(shared::IsDeclined(checked.error()));
  EXPECT_EQ(shared::ReportedExitCode(checked.error()), 1);
  EXPECT_EQ(prompter_.asked, (std::vector<std::string>{"confirm: Would you like me to install them automatically?"}));
  EXPECT_NE(capture_.text().find("Run 'brew install skaffold' or download from "
                                 "https://skaffold.dev/docs/install/#standalone-binary"),
            std::string::npos)
      << capture_.text();
}

TEST_F(DevPrerequisitesTest, AcceptedInstallsWithHomebrewInOrder) {
  prompter_.Push(Answer{true});
  // brew puts each tool on PATH.
  executor_->OnCall("brew install", [this](const auto& options) {
    // Args does not include the program itself, so Args[0] is "install" and Args[1] the formula.
    const std::string& formula = options.Args[1];
    // Translates a formula into the program it provides: the last part of the long Telepresence
    // formula is telepresence-oss, which puts telepresence on PATH. "jq" has no slash, so rfind
    // returns npos, npos + 1 wraps to 0 and the whole name is compared.
    on_path_.insert(formula.substr(formula.rfind('/') + 1) == "telepresence-oss" ? "telepresence" : formula);
    return Reply();
  });
  ASSERT_TRUE(CheckInterceptPrerequisites(ctx_, Options({"brew"})));
  EXPECT_EQ(executor_->Lines(),
            (std::vector<std::string>{"brew install telepresenceio/telepresence/telepresence-oss", "brew install jq"}));
  const std::string& out = capture_.text();
  EXPECT_NE(out.find("Starting installation of 2 tool(s): telepresence, jq"), std::string::npos) << out;
  EXPECT_NE(out.find("jq installed successfully"), std::string::npos) << out;
}

// The scripted failure would fit both tools, so a single recorded command shows that jq was not
// tried after telepresence failed.
TEST_F(DevPrerequisitesTest, FailedInstallationStopsAtTheFirstTool) {
  prompter_.Push(Answer{true});
  executor_->On("brew install", Reply(1, "", "no bottle"));
  auto checked = CheckInterceptPrerequisites(ctx_, Options({"brew"}));
  ASSERT_FALSE(checked);
  EXPECT_TRUE(checked.error().message().starts_with("failed to install telepresence: brew install "))
      << checked.error().message();
  EXPECT_EQ(executor_->Lines().size(), 1u);
  EXPECT_NE(capture_.text().find("Please install telepresence manually: Install from "), std::string::npos);
}

// No handler adds skaffold to on_path_ here. A brew run that reports success is not enough; the
// tool is looked up again afterwards.
TEST_F(DevPrerequisitesTest, InstalledButStillNotOnPathIsAFailure) {
  prompter_.Push(Answer{true});
  auto checked = CheckScaffoldPrerequisites(ctx_, Options({"brew"}));
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().message(), "failed to install skaffold: skaffold is still not on the search path");
}

// An interrupt at the prompt has to stay recognisable to the caller and must not turn into an
// ordinary answer.
TEST_F(DevPrerequisitesTest, InterruptedQuestion) {
  prompter_.Push(Answer{shared::Interrupted()});
  auto checked = CheckScaffoldPrerequisites(ctx_, Options({"brew"}));
  ASSERT_FALSE(checked);
  EXPECT_TRUE(shared::IsInterrupted(checked.error()));
}

// Calls the installers directly, without the question and the cluster check, and with no Homebrew
// on PATH.
TEST_F(DevPrerequisitesTest, RefusalNamesThePlatform) {
  auto options = Options({});
  EXPECT_EQ(JqInstaller(options.Env).Install(ctx_).error().message(),
            "automatic jq installation on Linux not supported. Please install from "
            "https://jqlang.github.io/jq/download/");
  EXPECT_EQ(TelepresenceInstaller(options.Env).Install(ctx_).error().message(),
            "automatic Telepresence installation on Linux not supported. Please install from "
            "https://telepresence.io/docs/install/client");
  // Set before the next installer is built from Env. Both the platform's name and the link's
  // anchor follow it: Linux gets #standalone-binary in the declined test above, macOS gets
  // #homebrew.
  options.Env.platform = cluster::Platform::kMacOS;
  EXPECT_EQ(ScaffoldInstaller(options.Env).Install(ctx_).error().message(),
            "automatic Skaffold installation on macOS not supported. Please install from "
            "https://skaffold.dev/docs/install/#homebrew");
}

}  // namespace
}  // namespace nimbrel::dev::prerequisites
