// The bootstrap through its public entry, in a table of worlds: every
// program of the run answered by one fake executor, the machine's tools
// scripted, the summary read back as the JSON document it prints.

#include "bootstrap/bootstrap_service.h"

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/chart_configuration.h"
#include "shared/files/file_lock.h"
#include "shared/json/json.h"
#include "support/fake_executor.h"
#include "support/output_capture.h"
#include "support/remote_cluster.h"
#include "support/scripted_prompter.h"
#include "support/temp_dir.h"
#include "unit/chart/chart_machine.h"
#include "unit/chart/chart_test_support.h"

namespace nimbrel::bootstrap {
namespace {

namespace fs = std::filesystem;
using testing::FakeExecutor;
using testing::FakeReply;

// These command strings serve both as rule prefixes for the fake and as search prefixes for
// IndexOf. kCreate, kArgoInstall and kClone stop before the variable arguments, so they match
// whatever names and flags follow.
constexpr const char* kList = "k3d cluster list --output json";
constexpr const char* kCreate = "k3d cluster create";
constexpr const char* kStart = "k3d cluster start dev";
constexpr const char* kApplications = "kubectl --context k3d-dev -n argocd get applications";
constexpr const char* kArgoInstall = "helm upgrade --install argo-cd";
constexpr const char* kClone = "git clone";
constexpr const char* kOSSValues = "deployment:\n  oss:\n    enabled: true\n";
constexpr const char* kNoClusters = "No clusters found";

// The k3d listing of one cluster, dev, with a single server: Listing(1) shows it running,
// Listing(0) shows 0 of 1 servers up, which the run treats as stopped.
std::string Listing(int servers_running) {
  return std::string(R"([{"name":"dev","serversCount":1,"serversRunning":)") + std::to_string(servers_running) +
         R"(,"agentsCount":3,"agentsRunning":3,"nodes":[]}])";
}

// A machine where every tool is present, in a private working, home and
// temporary directory; the programs succeed unless a world says otherwise.
// Public: the worlds below set it up.
class BootstrapTest : public ::testing::Test {
 public:
  // The working directory and TMPDIR belong to the whole process, so both are saved before they
  // are changed. A null TMPDIR leaves previous_tmpdi_ empty, which tells TearDown to unset the
  // variable again.
  void SetUp() override {
    previous_cwd_ = fs::current_path();
    if (const char* tmp = std::getenv("TMPDIR")) previous_tmpdir_ = tmp;
    fs::current_path(dir_.path());
    ::setenv("TMPDIR", dir_.path().c_str(), 1);
    testing::WriteFile(dir_ / "helm-values.yaml", kOSSValues);
    machine_.on_path = {"docker", "kubectl", "k3d", "git", "helm", "mkcert"};
    // The fake runs no git, so this handler creates the directory a real clone would leave behind.
    // The clone's last argument is the target directory.
    exec().OnCall(kClone, [](const shared::exec::ExecuteOptions& call) {
      fs::create_directories(fs::path(call.Args.back()) / "manifests" / "app-of-apps");
      return FakeReply{};
    });
  }
  void TearDown() override {
    // Leaves dir_ before the fixture's members are destroyed, since TempDir's destructor deletes
    // that directory.
    fs::current_path(previous_cwd_);
    if (previous_tmpdir_) {
      ::setenv("TMPDIR", previous_tmpdir_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

  FakeExecutor& exec() { return *machine_.executor; }

  // Called when a run starts, so it sees what a world's setup changed: interactive_ has to be set
  // before Run(), not after.
  BootstrapOptions Options() {
    BootstrapOptions options;
    options.ClusterName = "dev";
    // An interactive run leaves the mode empty so that it is asked for; an unattended one has to
    // name it here.
    options.DeploymentMode = interactive_ ? "" : "oss-tenant";
    options.NonInteractive = !interactive_;
    options.SummaryDocument = true;
    chart::WorkflowOptions& installation = options.Installation;
    // Whatever flags are passed, the installation gets the same shared fake, so one set of rules
    // answers it and one list of calls keeps the order across phases.
    installation.NewExecutor = [exec = machine_.executor](bool, bool) { return exec; };
    installation.Tools = machine_.ChartEnv();
    installation.RegenerateCertificates = [](const shared::Context&) { return shared::Status(shared::Ok()); };
    // Retries follow each other without a pause, but a cancelled context still gives false.
    installation.RetrySleeper = [](const shared::Context& ctx, shared::Duration) { return !ctx.done(); };
    // The readiness wait runs on very short times: no initial delay, then a tick and a poll
    // interval of one millisecond.
    installation.WaitTimings.InitialDelay = shared::Duration::zero();
    installation.WaitTimings.Tick = std::chrono::milliseconds(1);
    installation.WaitTimings.PollInterval = std::chrono::milliseconds(1);
    const std::string home = (dir_ / "home").string();
    // Both lookups are pinned inside dir_, so the home directory of whoever runs the tests plays
    // no part.
    installation.Paths =
        chart::PathResolver({[home] { return std::optional<std::string>(home); },
                             [cwd = dir_.path().string()] { return std::optional<std::string>(cwd); }});
    installation.TempDir = dir_.path().string();
    return options;
  }

  // Runs the bootstrap; the summary document it printed last.
  nlohmann::json Run() {
    status_ = Service().Execute(ctx_, Options());
    const std::string& text = output_.text();
    // The document's opening brace stands alone at the start of a line; nested objects are
    // indented, so the last such match is the outermost brace of the last document. start is the
    // newline before it, hence the + 1. When nothing matches, the captured output is reported
    // before the parse is tried.
    const auto start = text.rfind("\n{\n");
    EXPECT_NE(start, std::string::npos) << text;
    return nlohmann::json::parse(text.substr(start == std::string::npos ? 0 : start + 1));
  }

  // Position of the first call starting with `prefix`; -1 when none.
  int IndexOf(const std::string& prefix) const {
    const auto lines = machine_.executor->Lines();
    for (size_t i = 0; i < lines.size(); ++i) {
      // rfind with position 0 can match only at the start of the line, which makes this a prefix
      // test.
      if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    }
    return -1;
  }
  bool Said(const std::string& text) const { return output_.text().find(text) != std::string::npos; }

  testing::TempDir dir_;
  fs::path previous_cwd_;
  std::optional<std::string> previous_tmpdir_;
  chart::prerequisites::FakeMachine machine_;
  bool interactive_ = false;
  testing::ScriptedPrompter prompter_;
  // Holds a pointer to prompter_, so it is declared after it and destroyed before it.
  shared::ui::ScopedPrompter scoped_{&prompter_};
  // second cancels the context that Execute gets through ctx_, which lets a scripted reply
  // interrupt the run halfway. ctx_ is a reference into this pair and so comes after it.
  std::pair<shared::Context, shared::CancelFunc> cancellable_ = shared::WithCancel(shared::Context::Background());
  const shared::Context& ctx_ = cancellable_.first;
  std::optional<shared::files::FileLock> held_;
  shared::Status status_;
  // Declared last, so it is destroyed first and the Terminal stops writing into it while the other
  // members still exist.
  testing::OutputCapture output_;
};

// One scenario. setup changes only what differs from the ready machine of SetUp. failed_phase is
// JSON rather than a string because it is null when no phase failed; phases left out of the map
// are not compared.
struct World {
  std::string name;
  std::function<void(BootstrapTest&)> setup;
  std::string status;
  nlohmann::json failed_phase;
  std::map<std::string, std::string> phases;  // name -> status, for the phases that matter
  std::vector<std::string> said;
  std::vector<std::string> never_said;
  std::vector<std::string> never_ran;  // command prefixes
};
// gtest finds this by argument-dependent lookup and prints the name in failure messages instead of
// the struct's bytes.
void PrintTo(const World& world, std::ostream* out) { *out << world.name; }

class WorldTest : public BootstrapTest, public ::testing::WithParamInterface<World> {};

TEST_P(WorldTest, TheSummaryTellsWhereAndHowTheRunEnded) {
  const World& world = GetParam();
  // Has to come before Run(), which builds the options and executes at once.
  world.setup(*this);
  const nlohmann::json document = Run();
  EXPECT_EQ(document["status"], world.status) << output_.text();
  EXPECT_EQ(document["failed_phase"], world.failed_phase) << output_.text();
  // Only succeeded goes with a good status: declined and interrupted runs must return an error
  // just as failed ones do.
  EXPECT_EQ(static_cast<bool>(status_), world.status == "succeeded");
  for (const auto& phase : document["phases"]) {
    const auto wanted = world.phases.find(phase["name"].get<std::string>());
    if (wanted != world.phases.end()) {
      EXPECT_EQ(phase["status"], wanted->second) << phase;
    }
  }
  for (const auto& text : world.said) EXPECT_TRUE(Said(text)) << text << "\n" << output_.text();
  for (const auto& text : world.never_said) EXPECT_FALSE(Said(text)) << text << "\n" << output_.text();
  for (const auto& prefix : world.never_ran) EXPECT_EQ(IndexOf(prefix), -1) << prefix;
}

// Shared by the worlds where the cluster phase passes and the chart installation fails at its
// start. ArgoCD must then read not-run, not failed.
const std::map<std::string, std::string> kUpToConfiguration = {
    {"prerequisites", "done"}, {"cluster", "done"}, {"configuration", "failed"}, {"ArgoCD", "not-run"}};

INSTANTIATE_TEST_SUITE_P(
    Worlds, WorldTest,
    ::testing::Values(World{"ReadyClusterInstalls",
                            [](BootstrapTest& run) {
                              run.exec().On(kList, {0, Listing(1), ""});
                              // Rules are tried in order and a counted one drops out once used.
                              // The first query fails, so the environment isn't taken as finished
                              // and the charts are installed; later queries find api Healthy and
                              // Synced, which lets the readiness wait end.
                              run.exec().On(kApplications, {1, "", "no argocd"}, 1);
                              run.exec().On(kApplications, {0, "api\tHealthy\tSynced\n", ""});
                            },
                            "succeeded",
                            nullptr,
                            {{"prerequisites", "done"}, {"cluster", "done"}, {"ArgoCD", "done"}, {"readiness", "done"}},
                            {},
                            {},
                            {kStart, kCreate}},
                      // The user said no at the confirmation: declined, in the phase that asked.
                      World{"DeclinedConfirmation",
                            [](BootstrapTest& run) {
                              // Makes the run ask its questions. The three answers below are taken
                              // in order, and a fourth question would fail the test because the
                              // queue is empty by then.
                              run.interactive_ = true;
                              run.prompter_.Push(testing::Answer{0});      // OSS
                              run.prompter_.Push(testing::Answer{0});      // the default configuration
                              run.prompter_.Push(testing::Answer{false});  // not on this cluster
                              run.exec().On(kList, {0, Listing(1), ""});
                              run.exec().On(kApplications, {1, "", "no argocd"});
                            },
                            "declined",
                            "configuration",
                            {{"prerequisites", "done"}, {"cluster", "done"}, {"configuration", "declined"}},
                            {"Installation cancelled."},
                            {},
                            {"helm upgrade"}},
                      // Another run holds the values file: the chart installation could not begin.
                      World{"HeldLock",
                            [](BootstrapTest& run) {
                              run.exec().On(kList, {0, Listing(1), ""});
                              run.exec().On(kApplications, {1, "", "no argocd"});
                              auto held = shared::files::LockFile(shared::Context::Background(),
                                                                  std::string(config::kValuesLockFile),
                                                                  shared::Duration::zero());
                              ASSERT_TRUE(held) << held.error().message();
                              // The lock moves into the fixture because held ends with this
                              // lambda, while the run that must find the file locked starts only
                              // afterwards.
                              run.held_ = std::move(*held);
                            },
                            "failed",
                            "configuration",
                            kUpToConfiguration,
                            {"another nimbrel installation is running in this directory"},
                            {},
                            {"helm upgrade"}},
                      // Ctrl+C after the cluster phase, while looking at what an earlier run left.
                      World{"InterruptedBetweenPhases",
                            [](BootstrapTest& run) {
                              run.exec().On(kList, {0, Listing(1), ""});
                              // The cancel happens inside the reply, so the cluster phase is
                              // already done when it strikes; cancelling in the setup itself would
                              // come before the run began. No phase is under way at that moment,
                              // so failed_phase is null.
                              run.exec().OnCall(kApplications, [&run](const shared::exec::ExecuteOptions&) {
                                run.cancellable_.second();
                                // Exit code -1 with signal 2 is how a program ended by SIGINT is
                                // scripted.
                                return FakeReply{-1, "", "", 2};
                              });
                            },
                            "interrupted",
                            nullptr,
                            {{"prerequisites", "done"}, {"cluster", "done"}, {"configuration", "not-run"}},
                            {},
                            {},
                            {"helm upgrade"}},
                      // The cluster phase saw the cluster; the chart phase's listing fails.
                      World{"ChartListingFails",
                            [](BootstrapTest& run) {
                              // The single use goes to the cluster phase; the chart phase's
                              // listing then falls to the next rule and fails. Reading that
                              // failure as an empty list would print kNoClusters, which this world
                              // forbids.
                              run.exec().On(kList, {0, Listing(1), ""}, 1);
                              run.exec().On(kList, {1, "", "docker daemon gone"});
                              run.exec().On(kApplications, {1, "", "no argocd"});
                            },
                            "failed",
                            "configuration",
                            kUpToConfiguration,
                            {"k3d cluster list", "docker daemon gone"},
                            {kNoClusters},
                            {"helm upgrade"}},
                      World{"ChartListingUnreadable",
                            [](BootstrapTest& run) {
                              run.exec().On(kList, {0, Listing(1), ""}, 1);
                              // Exit code 0 with text that isn't JSON: a successful exit alone
                              // must not be taken for an empty list.
                              run.exec().On(kList, {0, "Segmentation fault", ""});
                              run.exec().On(kApplications, {1, "", "no argocd"});
                            },
                            "failed",
                            "configuration",
                            kUpToConfiguration,
                            {"unreadable output of k3d cluster list"},
                            {kNoClusters},
                            {"helm upgrade"}},
                      // k3d said yes and left nothing: the cluster phase fails, unannounced.
                      World{"CreationLeavesNoCluster",
                            [](BootstrapTest& run) {
                              // No use count, so the list stays empty after the creation too. k3d
                              // cluster create has no rule and gets the fake's default success,
                              // which produces the contradiction this world is about.
                              run.exec().On(kList, {0, "[]", ""});
                            },
                            "failed",
                            "cluster",
                            {{"prerequisites", "done"}, {"cluster", "failed"}, {"configuration", "not-run"}},
                            {"k3d cluster create succeeded but cluster 'dev' is not there"},
                            {"created successfully", kNoClusters},
                            {"helm upgrade", kApplications}},
                      // A re-run finds its cluster stopped: started first, and said so.
                      World{"StoppedClusterIsStarted",
                            [](BootstrapTest& run) {
                              // The listing goes on showing 0 of 1 servers even after the start,
                              // so success here can't come from a later listing. The start itself
                              // has no rule and succeeds by default.
                              run.exec().On(kList, {0, Listing(0), ""});
                              run.exec().On(kApplications, {1, "", "no argocd"}, 1);
                              run.exec().On(kApplications, {0, "api\tHealthy\tSynced\n", ""});
                            },
                            "succeeded",
                            nullptr,
                            {{"cluster", "done"}, {"readiness", "done"}},
                            {"Cluster 'dev' is stopped (0/1 servers running): starting it...", "Cluster 'dev' started"},
                            {},
                            {kCreate}},
                      World{"StoppedClusterDoesNotStart",
                            [](BootstrapTest& run) {
                              run.exec().On(kList, {0, Listing(0), ""});
                              // The cause is given on stderr and has to reach the user; neither
                              // kubectl's application query nor helm may follow.
                              run.exec().On(kStart, {1, "", "container k3d-dev-server-0 is gone"});
                            },
                            "failed",
                            "cluster",
                            {{"prerequisites", "done"}, {"cluster", "failed"}, {"configuration", "not-run"}},
                            {"failed to start cluster dev", "container k3d-dev-server-0 is gone"},
                            {"Cluster 'dev' started"},
                            {"helm upgrade", kApplications}},
                      // A tool is missing and nothing here could install it: a
                      // failure of the prerequisites, not the user's "no".
                      World{"MissingToolWithoutAnInstaller",
                            [](BootstrapTest& run) {
                              // No answer is queued, so any question would fail the test: an
                              // interactive run has to report the missing tool without asking.
                              run.interactive_ = true;
                              run.machine_.on_path.erase("k3d");
                            },
                            "failed",
                            "prerequisites",
                            {{"prerequisites", "failed"}, {"cluster", "not-run"}},
                            {"Missing Prerequisites: k3d"},
                            {},
                            {"k3d cluster create", "helm upgrade"}}),
    [](const ::testing::TestParamInfo<World>& world) { return world.param.name; });

// The cluster was stopped: it is started before anything looks into it.
TEST_F(BootstrapTest, AStoppedClusterIsStartedBeforeAnythingLooksInside) {
  exec().On(kList, {0, Listing(0), ""});
  // Healthy from the first query on, which is what makes already_ready true below.
  exec().On(kApplications, {0, "api\tHealthy\tSynced\n", ""});
  const nlohmann::json document = Run();
  ASSERT_TRUE(status_) << output_.text();
  EXPECT_EQ(document["already_ready"], true);
  const int start = IndexOf(kStart);
  ASSERT_GE(start, 0);
  // IndexOf gives -1 for a call that was never made, so this also fails when the applications were
  // not queried at all.
  EXPECT_LT(start, IndexOf(kApplications));
  // Through the k3d provider, which bounds it.
  for (const auto& call : exec().Calls()) {
    // Rebuilds the line in the form the fake matches, to pick the start call out of the full
    // options, where its Timeout can be read.
    if (testing::JoinCommandLine(call).rfind(kStart, 0) == 0) {
      EXPECT_GT(call.Timeout, shared::Duration::zero());
    }
  }
}

// A cluster made by this very run holds no finished environment: nothing
// looks for one, and the installation starts from the beginning.
TEST_F(BootstrapTest, AClusterCreatedNowSkipsTheFinishedEnvironmentCheck) {
  // Two empty listings lead to the creation; from the third on, dev exists and runs.
  exec().On(kList, {0, "[]", ""}, 2);  // the lookup, then the port claims
  exec().On(kList, {0, Listing(1), ""});
  // A query made before the installation would already find everything healthy and turn
  // already_ready true, so a needless check can't go unnoticed.
  exec().On(kApplications, {0, "api\tHealthy\tSynced\n", ""});
  const nlohmann::json document = Run();
  ASSERT_TRUE(status_) << output_.text();
  EXPECT_EQ(document["already_ready"], false);
  const int create = IndexOf(kCreate), argo = IndexOf(kArgoInstall), apps = IndexOf(kApplications);
  ASSERT_GE(create, 0);
  ASSERT_GE(argo, 0);
  // argo is at least 0 here, so a missing application query, at -1, fails this too.
  EXPECT_LT(argo, apps);
  EXPECT_TRUE(Said("Cluster 'dev' created successfully"));
  EXPECT_FALSE(Said("An earlier bootstrap installed the charts"));
}

// A context chosen with --kube-context: no k3d cluster is listed, created or
// started, the summary names the context, and the finished-environment
// check looks there.
TEST_F(BootstrapTest, AChosenContextSkipsTheClusterPhaseAndIsNamed) {
  // Spelled out because kApplications has the k3d-dev context built in. As in the ready world, one
  // failed query leads to an installation and the later ones end the wait.
  exec().On("kubectl --context staging -n argocd get applications", {1, "", "no argocd"}, 1);
  exec().On("kubectl --context staging -n argocd get applications", {0, "api\tHealthy\tSynced\n", ""}, 0);
  testing::AnswerPreflight(exec(), "staging");
  // Run() takes Options() unchanged, so this test adds its target, executes and cuts out the
  // document by itself.
  BootstrapOptions options = Options();
  // With no cluster name given, the staging in the summary's cluster field can only come from the
  // target.
  options.ClusterName.clear();
  kube::Target target;
  target.Context = "staging";
  target.Local = false;
  target.Server = "https://staging.example:6443";
  options.Target = target;
  status_ = Service().Execute(ctx_, options);
  const std::string& text = output_.text();
  const auto start = text.rfind("\n{\n");
  ASSERT_NE(start, std::string::npos) << text;
  const nlohmann::json document = nlohmann::json::parse(text.substr(start + 1));

  EXPECT_TRUE(status_) << text;
  EXPECT_EQ(document["kube_context"], "staging") << document;
  EXPECT_EQ(document["cluster"], "staging") << document;
  for (const auto& phase : document["phases"]) {
    if (phase["name"] == "cluster") {
      EXPECT_EQ(phase["status"], "not-run") << phase;
    }
  }
  for (const auto& line : exec().Lines()) {
    // rfind returns 0 only for a line that begins with k3d, so this bars the program itself; the
    // next check bars a k3d- name anywhere in the line, such as --context k3d-dev.
    EXPECT_NE(line.rfind("k3d", 0), 0U) << line;
    EXPECT_EQ(line.find("k3d-"), std::string::npos) << line;
  }
  // Skipping the cluster phase must not skip the installation: Argo CD still has to be installed.
  EXPECT_GE(IndexOf("helm upgrade --install argo-cd"), 0);
}

}  // namespace
}  // namespace nimbrel::bootstrap
