// The one cluster picker of the chart installation and the developer
// workflows: a real cluster service on the fake executor, scripted answers.

#include <gtest/gtest.h>

#include "cluster/cluster_service.h"
#include "cluster/models/cluster_errors.h"
#include "cluster/ui/selector.h"
#include "shared/error/outcome.h"
#include "support/fake_executor.h"
#include "support/output_capture.h"
#include "support/scripted_prompter.h"

namespace nimbrel::cluster::ui {
namespace {

using testing::Answer;
using testing::FakeExecutor;
using testing::FakeReply;
using testing::OutputCapture;
using testing::ScriptedPrompter;

// The command the picker's lister must run to see the clusters; the scripted replies are tied to
// this text.
constexpr const char* kList = "k3d cluster list --output json";
// Position matters, because scripted answers choose by index: 0 is dev with its server running
// (1/1), 1 is demo with its server down (0/1).
constexpr const char* kTwoClusters =
    R"([{"name":"dev","serversCount":1,"serversRunning":1,"agentsCount":0,"agentsRunning":0,"nodes":[]},)"
    R"({"name":"demo","serversCount":1,"serversRunning":0,"agentsCount":0,"agentsRunning":0,"nodes":[]}])";
constexpr const char* kNoClusters = "No clusters found. Create a cluster first with: nimbrel cluster create";

// The prompter is declared before the scope that takes its address. Members are destroyed in
// reverse, so the scope ends while the prompter still exists.
class PickerTest : public ::testing::Test {
 protected:
  // Scripts the listing, then picks through a suppressed service. The rule stays in exec after the
  // call, so a test that needs another listing has to put a new executor there first.
  shared::Result<std::string> Pick(FakeReply listing, std::vector<std::string> args = {}, bool verbose = false,
                                   const shared::Context& ctx = shared::Context::Background()) {
    exec->On(kList, std::move(listing));
    auto lister = NewClusterServiceSuppressed(exec, ctx);
    return NewSelector("scaffold").PickCluster(*lister, args, verbose);
  }

  std::shared_ptr<FakeExecutor> exec = std::make_shared<FakeExecutor>();
  ScriptedPrompter prompter;
  shared::ui::ScopedPrompter scoped{&prompter};
  OutputCapture out;
};

TEST_F(PickerTest, VerboseNamesTheClustersThenAsks) {
  // Index 1 is the second cluster, hence demo below.
  prompter.Push(Answer{1});
  auto name = Pick({0, kTwoClusters, ""}, {}, true);
  ASSERT_TRUE(name) << name.error().message();
  EXPECT_EQ(*name, "demo");
  EXPECT_EQ(prompter.asked, std::vector<std::string>{"select: Select cluster for scaffold"});
  EXPECT_EQ(out.text(),
            " INFO  Found 2 clusters\n"
            " INFO    - dev (1/1)\n"
            " INFO    - demo (0/1)\n");
}

TEST_F(PickerTest, QuietPickSaysNothingAndAnArgumentNeedsNoQuestion) {
  prompter.Push(Answer{0});
  auto asked = Pick({0, kTwoClusters, ""});
  ASSERT_TRUE(asked);
  EXPECT_EQ(*asked, "dev");
  EXPECT_EQ(out.text(), "");

  // One answer was scripted and is already used up. The named picks must therefore resolve from
  // the arguments, and the counts at the end confirm that no further question was asked.
  auto named = Pick({0, kTwoClusters, ""}, {"demo"});
  ASSERT_TRUE(named);
  EXPECT_EQ(*named, "demo");
  auto unknown = Pick({0, kTwoClusters, ""}, {"nope"});
  ASSERT_FALSE(unknown);
  EXPECT_NE(shared::as<ErrClusterNotFound>(unknown.error()), nullptr);
  EXPECT_EQ(prompter.remaining(), 0u);
  EXPECT_EQ(prompter.asked.size(), 1u);
}

// No cluster to choose from, whether the list is empty or could not be read:
// the message, then a failure already reported, and no question.
TEST_F(PickerTest, NothingToChooseFromIsAReportedFailure) {
  struct Case {
    const char* name;
    FakeReply listing;
    std::vector<std::string> args;
    std::string verbose_line;
  };
  // The last verbose line stops at the colon since it is compared as a prefix; the cause that
  // follows is left open.
  const std::vector<Case> cases = {
      {"empty", {0, "[]", ""}, {}, " INFO  Found 0 clusters\n"},
      {"empty with a name", {0, "[]", ""}, {"dev"}, " INFO  Found 0 clusters\n"},
      {"listing fails", {1, "", "docker down"}, {}, "  ERROR   Failed to list clusters: failed to list clusters: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool verbose : {false, true}) {
      out.clear();
      // A new executor drops the previous pass's listing rule, which would otherwise still answer.
      exec = std::make_shared<FakeExecutor>();
      auto name = Pick(c.listing, c.args, verbose);
      ASSERT_FALSE(name);
      EXPECT_EQ(shared::ReportedExitCode(name.error()), 1);
      EXPECT_NE(shared::as<ErrNoClusters>(name.error()), nullptr);
      // rfind with position 0 tests for a prefix. Quiet output must open with the error itself;
      // verbose output opens with its own line, and the next check finds the message further on.
      EXPECT_EQ(out.text().rfind(verbose ? c.verbose_line : "  ERROR   " + std::string(kNoClusters), 0), 0u)
          << out.text();
      EXPECT_NE(out.text().find(kNoClusters), std::string::npos);
    }
  }
  EXPECT_TRUE(prompter.asked.empty());
}

TEST_F(PickerTest, AnInterruptedListingComesBackUnreported) {
  // The context is cancelled before the listing starts. Although verbose is on, neither a count
  // nor an error may be printed: the interruption goes back for the caller to handle.
  auto [ctx, cancel] = shared::WithCancel(shared::Context::Background());
  cancel();
  auto name = Pick({-1, "", "signal: interrupt"}, {}, true, ctx);
  ASSERT_FALSE(name);
  EXPECT_TRUE(shared::IsInterrupted(name.error()));
  EXPECT_EQ(out.text(), "");
}

}  // namespace
}  // namespace nimbrel::cluster::ui
