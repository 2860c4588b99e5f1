// The cluster screens driven with scripted answers: choosing a cluster (also
// from the listing, as other command groups do), the confirmations, the
// creation dialogue and the wizard's "go back" loop.

#include <gtest/gtest.h>

#include "cluster/cluster_service.h"
#include "cluster/models/cluster_errors.h"
#include "cluster/ui/config_wizard.h"
#include "cluster/ui/configuration_handler.h"
#include "cluster/ui/display_service.h"
#include "cluster/ui/operations_ui.h"
#include "cluster/ui/selector.h"
#include "cluster/ui/wizard_steps.h"
#include "shared/error/outcome.h"
#include "support/fake_executor.h"
#include "support/output_capture.h"
#include "support/param_names.h"
#include "support/scripted_prompter.h"

namespace nimbrel::cluster::ui {
namespace {

using shared::Error;
using testing::Answer;
using testing::FakeExecutor;
using testing::FakeReply;
using testing::OutputCapture;
using testing::ScriptedPrompter;

// Every entry gets the same type, status and node count, so in these tests only the name and its
// place in the list tell clusters apart. The order of the arguments is kept, which is what lets a
// scripted index stand for a known name.
std::vector<ClusterInfo> Clusters(std::initializer_list<const char*> names) {
  std::vector<ClusterInfo> out;
  for (const char* n : names) {
    ClusterInfo info;
    info.Name = n;
    info.Type = "k3d";
    info.Status = "1/1";
    info.NodeCount = 4;
    out.push_back(info);
  }
  return out;
}

// No prompter is handed to the screens, yet their questions arrive in prompter_.asked; scoped_
// makes that link for the life of one test. Each test gets a fresh fixture, so answers, questions
// and captured text never carry over to the next.
class ScreensTest : public ::testing::Test {
 protected:
  ScriptedPrompter prompter_;
  // Takes the address of prompter_, so it must be declared after it: members are destroyed in
  // reverse order, and the prompter then outlives the scope pointing to it.
  shared::ui::ScopedPrompter scoped_{&prompter_};
  OutputCapture out_;
  OperationsUI screens_;
};

// ---- choosing by argument, common to every selection ----

struct ArgumentCase {
  std::vector<std::string> args;
  std::string want_name;
  // Empty means the choice must succeed and yield want_name. Otherwise this is the exact message
  // expected, and want_name is not looked at.
  std::string want_error;
};

class ArgumentChoiceTest : public ScreensTest, public ::testing::WithParamInterface<ArgumentCase> {};

// Runs one argument list through all three selection entry points and expects the same outcome
// from each. Deletion is called with force because it would otherwise ask for confirmation, and
// the last check allows no question at all.
TEST_P(ArgumentChoiceTest, EverySelectionTreatsAnArgumentAlike) {
  const auto& c = GetParam();
  const auto clusters = Clusters({"dev", "demo"});
  std::vector<shared::Result<std::string>> results = {
      screens_.SelectClusterForOperation(clusters, c.args, "check status"),
      screens_.SelectClusterForDelete(clusters, c.args, /*force=*/true),
      Selector("install").SelectCluster(clusters, c.args),
  };
  // The three calls have already run when checking begins, but a failed ASSERT leaves the test at
  // once, so a mismatch in the first result can hide those after it.
  for (const auto& r : results) {
    if (c.want_error.empty()) {
      ASSERT_TRUE(r.has_value()) << r.error().message();
      EXPECT_EQ(*r, c.want_name);
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().message(), c.want_error);
    }
  }
  EXPECT_TRUE(prompter_.asked.empty()) << "an argument must never lead to a prompt";
}

// The cases fix four rules: surrounding blanks are trimmed ("  demo\t" finds demo), arguments
// after the first are ignored, a name of blanks only gets its own error instead of "not found",
// and matching is case-sensitive, so "DEV" does not find dev.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArgumentChoiceTest,
    ::testing::Values(ArgumentCase{{"dev"}, "dev", ""}, ArgumentCase{{"  demo\t"}, "demo", ""},
                      ArgumentCase{{"dev", "ignored"}, "dev", ""},
                      ArgumentCase{{"   "}, "", "cluster name cannot be empty"},
                      ArgumentCase{{"ghost"}, "", "cluster 'ghost' not found"},
                      ArgumentCase{{"DEV"}, "", "cluster 'DEV' not found"}),
    nimbrel::testing::NameFrom(&ArgumentCase::args));

// ---- selection without argument ----

TEST_F(ScreensTest, OperationSelectionOffersTheNamesInListOrder) {
  // A text answer picks the option with that text, and an integer picks by position from 0. A bool
  // answers a confirmation, and an error makes the prompt itself fail.
  prompter_.Push(Answer{std::string("demo")});
  auto name = screens_.SelectClusterForOperation(Clusters({"dev", "demo"}), {}, "check status");
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(*name, "demo");
  // Each recorded question is its kind, a colon and the label. Comparing the whole vector also
  // proves that nothing else was asked.
  EXPECT_EQ(prompter_.asked, std::vector<std::string>{"select: Select cluster to check status"});
}

// The prompter's "^C" comes back behind the prefix "cluster selection failed: ". The creation
// dialogue, by contrast, hands the same interruption back without a prefix.
TEST_F(ScreensTest, InterruptedSelectionIsWrapped) {
  prompter_.Push(Answer{shared::Interrupted("^C")});
  auto name = screens_.SelectClusterForOperation(Clusters({"dev"}), {}, "check status");
  ASSERT_FALSE(name.has_value());
  EXPECT_EQ(name.error().message(), "cluster selection failed: ^C");
}

// An empty list is not an error here: the result is a success holding an empty name. Callers
// therefore have to test for "" as well as for failure before they act on the name.
TEST_F(ScreensTest, NoClustersShowsTheNoResourcesScreenAndChoosesNothing) {
  auto name = screens_.SelectClusterForDelete({}, {}, false);
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(*name, "");
  EXPECT_NE(out_.text().find("No clusters found for delete operation"), std::string::npos) << out_.text();
  EXPECT_TRUE(prompter_.asked.empty());
}

// ---- confirmations ----

TEST_F(ScreensTest, DeletionAsksUnlessForced) {
  // Naming the cluster skips the selection but not the confirmation, so a single yes is all the
  // script needs.
  prompter_.Push(Answer{true});
  auto name = screens_.SelectClusterForDelete(Clusters({"dev"}), {"dev"}, false);
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(*name, "dev");
  EXPECT_EQ(prompter_.asked, std::vector<std::string>{"confirm: Are you sure you want to delete cluster 'dev'?"});
}

// A refusal yields the same success with an empty name as an empty list does; only the printed
// text tells the two apart.
TEST_F(ScreensTest, DecliningDeletionChoosesNothing) {
  prompter_.Push(Answer{false});
  auto name = screens_.SelectClusterForDelete(Clusters({"dev"}), {"dev"}, false);
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(*name, "");
  EXPECT_NE(out_.text().find("Deletion cancelled."), std::string::npos);
}

// A confirmation that could not be read is a failure, not a refusal, so it must not end as an
// empty name. Deletion adds its own prefix to the error, while cleanup does not.
TEST_F(ScreensTest, DeletionConfirmationFailureIsWrapped) {
  prompter_.Push(Answer{Error("keyboard unreadable")});
  auto name = screens_.SelectClusterForDelete(Clusters({"dev"}), {"dev"}, false);
  ASSERT_FALSE(name.has_value());
  EXPECT_EQ(name.error().message(), "failed to get deletion confirmation: keyboard unreadable");
}

// Force means something else here than in deletion: it does not skip the question but changes its
// wording. Both runs draw on one queue of answers, so the plain cleanup takes the yes and returns
// dev, and the forced one takes the no and returns "".
TEST_F(ScreensTest, CleanupAlwaysAsksAndForceMakesItAggressive) {
  prompter_.Push(Answer{true});
  prompter_.Push(Answer{false});
  auto plain = screens_.SelectClusterForCleanup(Clusters({"dev"}), {"dev"}, false);
  auto forced = screens_.SelectClusterForCleanup(Clusters({"dev"}), {"dev"}, true);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(*plain, "dev");
  ASSERT_TRUE(forced.has_value());
  EXPECT_EQ(*forced, "");
  // Asserted before the indexing below, because reading asked[1] from a shorter vector would be
  // undefined behaviour.
  ASSERT_EQ(prompter_.asked.size(), 2U);
  EXPECT_EQ(prompter_.asked[0], "confirm: Are you sure you want to cleanup cluster 'dev'?");
  EXPECT_EQ(prompter_.asked[1],
            "confirm: Are you sure you want to perform AGGRESSIVE cleanup on cluster 'dev'?\n"
            "This will remove ALL images, volumes, networks, and system resources.");
  EXPECT_NE(out_.text().find("Cleanup cancelled."), std::string::npos);
}

// The message must be exactly "^D"; a prefix like the one deletion adds would break this.
TEST_F(ScreensTest, CleanupConfirmationFailureIsReturnedUnchanged) {
  prompter_.Push(Answer{Error("^D")});
  auto name = screens_.SelectClusterForCleanup(Clusters({"dev"}), {"dev"}, false);
  ASSERT_FALSE(name.has_value());
  EXPECT_EQ(name.error().message(), "^D");
}

// ---- Selector ----

TEST_F(ScreensTest, SelectorOnAnEmptyListExplainsEvenWithAName) {
  // The empty list is dealt with before the argument is looked up. With other clusters present an
  // unknown dev would be a "not found" error; here it gives the hint and an empty name.
  auto name = Selector("install").SelectCluster({}, {"dev"});
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(*name, "");
  EXPECT_NE(out_.text().find("No clusters found. Create a cluster first with: nimbrel cluster create"),
            std::string::npos);
}

TEST_F(ScreensTest, SelectorPromptNamesTheOperation) {
  // Position 0 is the first name in the list, dev.
  prompter_.Push(Answer{0});
  auto name = Selector("intercept").SelectCluster(Clusters({"dev", "demo"}), {});
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(*name, "dev");
  EXPECT_EQ(prompter_.asked, std::vector<std::string>{"select: Select cluster for intercept"});

  // The recorded questions pile up over the test, so the exact comparison above has to come before
  // this second selection adds another entry.
  prompter_.Push(Answer{shared::Interrupted("^C")});
  auto failed = Selector("intercept").SelectCluster(Clusters({"dev"}), {});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "cluster selection failed: ^C");
}

// A word starts after a hyphen as well as after a space, hence "Dev-Loop". In "2nd" the start is a
// digit, which has no upper case, and the n behind it stays small.
TEST(TitleCaseTest, UpperCasesEveryWordStart) {
  EXPECT_EQ(TitleCase("check status"), "Check Status");
  EXPECT_EQ(TitleCase("chart installation"), "Chart Installation");
  EXPECT_EQ(TitleCase("dev-loop 2nd"), "Dev-Loop 2nd");
}

// ---- operation screens ----

TEST_F(ScreensTest, OperationStartAndSuccessByOperation) {
  // The operation is matched without regard to case, so "DELETE" gets the deletion text. One
  // without a text of its own falls back to a general sentence that quotes it as spelled, which is
  // why 'Restart' keeps its capital.
  screens_.ShowOperationStart("DELETE", "dev");
  screens_.ShowOperationStart("cleanup", "dev");
  screens_.ShowOperationStart("Restart", "dev");
  screens_.ShowOperationSuccess("restart", "dev");
  const std::string& text = out_.text();
  EXPECT_NE(text.find("Deleting cluster 'dev'..."), std::string::npos);
  EXPECT_NE(text.find("Cleaning up cluster 'dev'..."), std::string::npos);
  EXPECT_NE(text.find("Processing 'Restart' for cluster 'dev'..."), std::string::npos);
  EXPECT_NE(text.find("Operation 'restart' completed for cluster 'dev'"), std::string::npos);
}

TEST_F(ScreensTest, DeletionSuccessShowsTheBoxAndSummary) {
  screens_.ShowOperationSuccess("delete", "dev");
  const std::string& text = out_.text();
  // The runs of blanks are part of what is checked, so a change to the column width of the box
  // breaks these strings. Each is searched for on its own, so their order is not tested.
  for (const char* want : {"Cluster 'dev' deleted successfully", " Cluster Deleted ", "NAME:         dev",
                           "TYPE:         k3d", "STATUS:       Deleted", "NETWORK:      Removed",
                           "RESOURCES:    Cleaned up", "Deletion Summary:", "  Kubeconfig entries cleaned"}) {
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  }
}

TEST_F(ScreensTest, OperationErrorListsTheTips) {
  // The error text and the tips must both appear. The last tip is put together from the operation
  // and the name passed here, giving "nimbrel cluster delete dev --verbose".
  screens_.ShowOperationError("delete", "dev", Error("boom"));
  const std::string& text = out_.text();
  EXPECT_NE(text.find("boom"), std::string::npos);
  EXPECT_NE(text.find("Check cluster exists: nimbrel cluster list"), std::string::npos) << text;
  EXPECT_NE(text.find("Check cluster status: nimbrel cluster status dev"), std::string::npos);
  EXPECT_NE(text.find("Try with verbose output: nimbrel cluster delete dev --verbose"), std::string::npos);
}

TEST_F(ScreensTest, ConfigurationSummaryByMode) {
  screens_.ShowConfigurationSummary({"dev", "k3d", 3, ""}, /*dry_run=*/true, /*skip_wizard=*/true);
  // Labels are right-aligned to seven characters, so Name gets three leading blanks and Nodes two.
  // The blank line directly after the node count shows that an empty version prints no Version
  // line.
  EXPECT_NE(out_.text().find("   Name: dev\n   Type: k3d\n  Nodes: 3\n\n"), std::string::npos) << out_.text();
  EXPECT_NE(out_.text().find("DRY RUN MODE - No cluster will be created"), std::string::npos);
  EXPECT_EQ(out_.text().find("Proceeding"), std::string::npos);
  // Without this the searches below would also run over the dry-run text, and a match would not
  // prove that the second call printed it.
  out_.clear();
  screens_.ShowConfigurationSummary({"dev", "k3d", 3, "latest"}, false, true);
  EXPECT_NE(out_.text().find("Version: latest"), std::string::npos);
  EXPECT_NE(out_.text().find("Proceeding with cluster creation..."), std::string::npos);
}

// ---- cluster table ----

TEST(DisplayServiceTest, RendersRowsInOrderWithMinuteTimes) {
  OutputCapture out;
  using namespace std::chrono;
  // The 59 seconds show that the time is cut to the minute, not rounded: 09:05:59 must appear as
  // 09:05, not 09:06.
  Timestamp created = Timestamp{sys_days{2024y / May / 1} + hours{9} + minutes{5} + seconds{59}};
  const std::string table = DisplayService{}.RenderClusterList({{"dev", "k3d", "1/1", 4, created, {}},
                                                                {"old", "k3d", "0/1", 2, ZeroTimestamp(), {}}});
  EXPECT_NE(table.find("NAME | TYPE | STATUS | NODES | CREATED"), std::string::npos) << table;
  // Each cell is padded to the wider of its header and its values: dev fills the four characters
  // of NAME, and 1/1 the six of STATUS.
  EXPECT_NE(table.find("dev  | k3d  | 1/1    | 4     | 2024-05-01 09:05"), std::string::npos) << table;
  // A zero timestamp is printed as a date like any other, not left blank.
  EXPECT_NE(table.find("old  | k3d  | 0/1    | 2     | 0001-01-01 00:00"), std::string::npos) << table;
  // Without rows there is no header either, just this sentence.
  EXPECT_EQ(DisplayService{}.RenderClusterList({}), "No clusters found.\n");
}

TEST(DisplayServiceTest, CreatedTimeIsShownInTheOffsetItCarries) {
  const std::pair<std::string, std::string> cases[] = {
      {"2024-12-31T23:59:59Z", "2024-12-31 23:59"},
      {"2024-12-31T23:59:59+02:00", "2024-12-31 23:59"},  // not 21:59 UTC
      {"2025-01-01T00:30:00+02:00", "2025-01-01 00:30"},  // not the day before
      {"2024-12-31T20:15:00-05:30", "2024-12-31 20:15"},  // not 01:45 the next day
      {"2024-05-01T09:05:59.999999999Z", "2024-05-01 09:05"},
      {"2024-05-01T09:05:59.5+01:00", "2024-05-01 09:05"},
      {"0001-01-01T00:00:00Z", "0001-01-01 00:00"},
  };
  for (const auto& [text, want] : cases) {
    const auto created = ParseRFC3339(text);
    ASSERT_TRUE(created) << text;
    // The formatter and the table are checked against the same text, so the two cannot drift
    // apart.
    EXPECT_EQ(FormatCreatedAt(*created), want) << text;
    const std::string table = DisplayService{}.RenderClusterList({{"c", "k3d", "1/1", 1, *created, {}}});
    // The column separator in front ties the match to the start of a cell.
    EXPECT_NE(table.find("| " + want), std::string::npos) << table;
  }
}

// ---- creation dialogue ----

TEST_F(ScreensTest, QuickModeUsesDefaultsAndLatest) {
  // Picks the mode by its text, and an empty name then falls back to nimbrel-dev. The second half
  // picks by position and passes a name, which must be kept.
  prompter_.Push(Answer{std::string("Default configuration")});
  auto config = ConfigurationHandler{}.GetClusterConfig("");
  ASSERT_TRUE(config.has_value());
  EXPECT_EQ(config->Name, "nimbrel-dev");
  EXPECT_EQ(config->Type, "k3d");
  EXPECT_EQ(config->NodeCount, 3);
  EXPECT_EQ(config->K8sVersion, "latest");

  prompter_.Push(Answer{0});
  config = ConfigurationHandler{}.GetClusterConfig("mine");
  ASSERT_TRUE(config.has_value());
  EXPECT_EQ(config->Name, "mine");
  // The question is looked for in the printed output here, not in the list of recorded prompts.
  EXPECT_NE(out_.text().find("How would you like to create your cluster?"), std::string::npos);
}

TEST_F(ScreensTest, CreationModeInterruptionIsReturned) {
  prompter_.Push(Answer{shared::Interrupted("^C")});
  auto config = ConfigurationHandler{}.GetClusterConfig("");
  ASSERT_FALSE(config.has_value());
  EXPECT_EQ(config.error().message(), "^C");
}

// Each pass asks for name, type, node count, version and approval, in that order, and a refused
// answer repeats the same question, using up one more scripted answer. Adding or moving a question
// in the wizard therefore shifts every answer after it.
TEST_F(ScreensTest, WizardRefusesBadAnswersAndGoesBackWithTheNewDefaults) {
  // Assigning replaces the script but leaves the object at its address, so the pointer held by
  // scoped_ stays valid.
  prompter_ = ScriptedPrompter({
      Answer{std::string("Interactive configuration")},
      // First pass: a bad name, then a good one; bad counts, then 10.
      Answer{std::string("-bad-")}, Answer{std::string("  first  ")}, Answer{0},
      Answer{std::string("0")}, Answer{std::string("11")}, Answer{std::string("abc")}, Answer{std::string("10")},
      Answer{std::string("v1.30.9-k3s1")}, Answer{std::string("No, go back and modify")},
      // Second pass: Enter keeps the name and count just given.
      Answer{std::string("")}, Answer{1}, Answer{std::string("")}, Answer{0}, Answer{0},
  });
  auto config = ConfigurationHandler{}.GetClusterConfig("given");
  ASSERT_TRUE(config.has_value()) << config.error().message();
  // The second pass answered the name with Enter, so "first" shows two things: the blanks around
  // it were trimmed, and the earlier answer had replaced "given" as the default.
  EXPECT_EQ(config->Name, "first");
  // Type and version come from the second pass: index 1 chose gke, and index 0 chose latest over
  // the v1.30.9-k3s1 of the first pass. The count of 10 was carried over by Enter.
  EXPECT_EQ(config->Type, "gke");
  EXPECT_EQ(config->NodeCount, 10);
  EXPECT_EQ(config->K8sVersion, "latest");
  // One entry per refused answer, in order: "-bad-", "0", "11" and "abc". The accepted 10 shows
  // that the upper bound is inclusive.
  EXPECT_EQ(prompter_.rejections,
            (std::vector<std::string>{
                "cluster name '-bad-' is invalid: must contain only letters, numbers, and hyphens, and must start "
                "and end with an alphanumeric character",
                "node count must be between 1 and 10", "node count must be between 1 and 10",
                "please enter a valid number for node count"}));
  // The intro is shown again on the second pass.
  const std::string& text = out_.text();
  const auto first = text.find("Cluster Configuration Wizard");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(text.find("Cluster Configuration Wizard", first + 1), std::string::npos);
  EXPECT_NE(text.find("Setting"), std::string::npos);
  // A leftover answer would mean that the wizard skipped a question the script counted on.
  EXPECT_EQ(prompter_.remaining(), 0U);
}

// Each answer goes through both validators, and an empty error text means it must be accepted. "1"
// and "10" are the ends of the allowed count and also valid names. "-1" is read as a number and
// fails on range, while "3x" is no number at all, since trailing characters are not ignored.
TEST(WizardValidationTest, NameAndNodeCountRules) {
  struct Case {
    std::string answer;
    std::string name_error;
    std::string count_error;
  };
  const std::vector<Case> cases = {
      {"   ", "cluster name cannot be empty", "please enter a valid number for node count"},
      {"a", "", "please enter a valid number for node count"},
      {"1", "", ""},
      {"10", "", ""},
      {"-1", "cluster name '-1' is invalid: must contain only letters, numbers, and hyphens, and must start and "
             "end with an alphanumeric character",
       "node count must be between 1 and 10"},
      {"3x", "", "please enter a valid number for node count"},
  };
  for (const auto& c : cases) {
    auto name = ValidateWizardClusterName(c.answer);
    EXPECT_EQ(name ? "" : name.error().message(), c.name_error) << c.answer;
    auto count = ValidateWizardNodeCount(c.answer);
    EXPECT_EQ(count ? "" : count.error().message(), c.count_error) << c.answer;
  }
}

TEST_F(ScreensTest, WizardPromptFailureEndsIt) {
  // Enter accepts the default name, so the interruption falls on the next question. A refused
  // answer makes the wizard ask again, but a failing prompt ends the run and its error is returned
  // unchanged.
  prompter_.Push(Answer{std::string("")});
  prompter_.Push(Answer{shared::Interrupted("^C")});
  ConfigWizard wizard;
  wizard.SetDefaults("dev", "k3d", 3, "latest");
  auto config = wizard.Run();
  ASSERT_FALSE(config.has_value());
  EXPECT_EQ(config.error().message(), "^C");
}

// ---- the picker of the chart installation and the developer workflows ----
// A real cluster service on the fake executor, scripted answers.

constexpr const char* kList = "k3d cluster list --output json";
// One cluster is fully up and one is down. With no agents, the server numbers decide the status,
// giving 1/1 for dev and 0/1 for demo.
constexpr const char* kTwoClusters =
    R"([{"name":"dev","serversCount":1,"serversRunning":1,"agentsCount":0,"agentsRunning":0,"nodes":[]},)"
    R"({"name":"demo","serversCount":1,"serversRunning":0,"agentsCount":0,"agentsRunning":0,"nodes":[]}])";
constexpr const char* kNoClusters = "No clusters found. Create a cluster first with: nimbrel cluster create";

class PickerTest : public ::testing::Test {
 protected:
  // Sets the reply to the listing command first, because the picker obtains its clusters by
  // running that command through the service. The defaults give the quiet case without a name,
  // under a context that is never cancelled.
  shared::Result<std::string> Pick(FakeReply listing, std::vector<std::string> args = {}, bool verbose = false,
                                   const shared::Context& ctx = shared::Context::Background()) {
    exec_->On(kList, std::move(listing));
    auto lister = NewClusterServiceSuppressed(exec_, ctx);
    return NewSelector("scaffold").PickCluster(*lister, args, verbose);
  }

  // Held by shared pointer so that a table test can put in a fresh executor for each pass, leaving
  // no reply from the pass before.
  std::shared_ptr<FakeExecutor> exec_ = std::make_shared<FakeExecutor>();
  ScriptedPrompter prompter_;
  shared::ui::ScopedPrompter scoped_{&prompter_};
  OutputCapture out_;
};

TEST_F(PickerTest, VerboseNamesTheClustersThenAsks) {
  // Index 1 is demo, which has no server running; the picker offers and returns it all the same.
  prompter_.Push(Answer{1});
  auto name = Pick({0, kTwoClusters, ""}, {}, true);
  ASSERT_TRUE(name) << name.error().message();
  EXPECT_EQ(*name, "demo");
  EXPECT_EQ(prompter_.asked, std::vector<std::string>{"select: Select cluster for scaffold"});
  // The whole output is compared, so the order is fixed as well: the count first, then one line
  // per cluster in the order of the listing.
  EXPECT_EQ(out_.text(),
            " INFO  Found 2 clusters\n"
            " INFO    - dev (1/1)\n"
            " INFO    - demo (0/1)\n");
}

TEST_F(PickerTest, QuietPickSaysNothingAndAnArgumentNeedsNoQuestion) {
  // One answer for three picks: only the first may ask. The two with an argument would show up in
  // the counts at the end if they did.
  prompter_.Push(Answer{0});
  auto asked = Pick({0, kTwoClusters, ""});
  ASSERT_TRUE(asked);
  EXPECT_EQ(*asked, "dev");
  EXPECT_EQ(out_.text(), "");

  auto named = Pick({0, kTwoClusters, ""}, {"demo"});
  ASSERT_TRUE(named);
  EXPECT_EQ(*named, "demo");
  auto unknown = Pick({0, kTwoClusters, ""}, {"nope"});
  ASSERT_FALSE(unknown);
  // Checked by type, so the error must still be recognisable as ErrClusterNotFound after passing
  // through the picker, whatever its wording.
  EXPECT_NE(shared::as<ErrClusterNotFound>(unknown.error()), nullptr);
  EXPECT_EQ(prompter_.remaining(), 0u);
  EXPECT_EQ(prompter_.asked.size(), 1u);
}

// No cluster to choose from: the message, then a failure already reported,
// and no question.
TEST_F(PickerTest, NothingToChooseFromIsAReportedFailure) {
  struct Case {
    const char* name;
    FakeReply listing;
    std::vector<std::string> args;
    std::string verbose_line;
  };
  // The second case shows that a name does not help: an empty listing wins over the argument, as
  // it does in Selector.
  const std::vector<Case> cases = {
      {"empty", {0, "[]", ""}, {}, " INFO  Found 0 clusters\n"},
      {"empty with a name", {0, "[]", ""}, {"dev"}, " INFO  Found 0 clusters\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool verbose : {false, true}) {
      out_.clear();
      exec_ = std::make_shared<FakeExecutor>();
      auto name = Pick(c.listing, c.args, verbose);
      ASSERT_FALSE(name);
      // Code 1 marks the failure as already shown to the user. The failed listings in the next
      // test give -1 instead, which leaves the reporting to the command.
      EXPECT_EQ(shared::ReportedExitCode(name.error()), 1);
      EXPECT_NE(shared::as<ErrNoClusters>(name.error()), nullptr);
      // Searching backwards from position 0 can match only at the very start, so this tests a
      // prefix. A verbose run must open with the count line, a quiet one directly with the error.
      EXPECT_EQ(out_.text().rfind(verbose ? c.verbose_line : "  ERROR   " + std::string(kNoClusters), 0), 0u)
          << out_.text();
      // Needed for the verbose runs, where the message follows the count line and the prefix check
      // does not reach it.
      EXPECT_NE(out_.text().find(kNoClusters), std::string::npos);
    }
  }
  EXPECT_TRUE(prompter_.asked.empty());
}

// A listing that failed or could not be read is no empty list: its error,
// naming k3d, is the outcome, and nothing claims there are no clusters.
TEST_F(PickerTest, AFailedListingIsItsErrorNotAnEmptyList) {
  struct Case {
    const char* name;
    FakeReply listing;
    const char* says;
  };
  // Two ways to fail: the command exits with 1, or it exits with 0 but prints something that is
  // not JSON. The second must not pass for an empty list merely because the exit code is good.
  const std::vector<Case> cases = {
      {"fails", {1, "", "docker down"}, "failed to list clusters: command failed: k3d cluster list"},
      {"unreadable", {0, "Segmentation fault", ""}, "unreadable output of k3d cluster list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool verbose : {false, true}) {
      out_.clear();
      exec_ = std::make_shared<FakeExecutor>();
      // A name is given on purpose: when the listing fails, the argument must not be accepted
      // unchecked.
      auto name = Pick(c.listing, {"dev"}, verbose);
      ASSERT_FALSE(name);
      EXPECT_EQ(shared::ReportedExitCode(name.error()), -1) << "reported by the command, not here";
      EXPECT_EQ(shared::as<ErrNoClusters>(name.error()), nullptr);
      EXPECT_NE(name.error().message().find(c.says), std::string::npos) << name.error().message();
      EXPECT_EQ(out_.text().find(kNoClusters), std::string::npos) << out_.text();
    }
  }
  EXPECT_TRUE(prompter_.asked.empty());
}

TEST_F(PickerTest, AnInterruptedListingComesBackUnreported) {
  auto [ctx, cancel] = shared::WithCancel(shared::Context::Background());
  // Cancelled before the service is built, so the listing runs under a context that has already
  // ended.
  cancel();
  auto name = Pick({-1, "", "signal: interrupt"}, {}, true, ctx);
  ASSERT_FALSE(name);
  EXPECT_TRUE(shared::IsInterrupted(name.error()));
  // The pick is verbose, yet not even the count line may appear, and no error is printed either;
  // the caller gets the interruption to handle.
  EXPECT_EQ(out_.text(), "");
}

}  // namespace
}  // namespace nimbrel::cluster::ui
