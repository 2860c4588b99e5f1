// ClusterService with a fake executor: the commands it runs (exactly), the
// boxes and hints it prints, and the way it treats lookups that fail.

#include <gtest/gtest.h>

#include <filesystem>

#include <fmt/format.h>

#include "cluster/cluster_service.h"
#include "cluster/models/cluster_errors.h"
#include "shared/ui/style.h"
#include "support/fake_executor.h"
#include "support/output_capture.h"

namespace nimbrel::cluster {
namespace {

using testing::FakeExecutor;
using testing::FakeReply;
using testing::OutputCapture;

// Reports each port as free, so the ports chosen do not depend on what is listening on the machine
// that runs the tests.
class FreePorts final : public PortProbe {
 public:
  bool IsPortAvailable(int /*port*/) override { return true; }
};

// One cluster of a scripted listing, filled by position. The running count comes before the total:
// {"dev", 0, 1} is a cluster with 0 of 1 servers running. The defaults describe a healthy cluster
// of 4 nodes, 1 server and 3 agents.
struct Listed {
  std::string name;
  int servers_running = 1;
  int servers = 1;
  int agents = 3;
  int api_port = 6551;
  std::string created = "2024-05-01T10:00:00Z";
};

// The fields of k3d's listing that matter here, in its shape.
std::string Listing(const std::vector<Listed>& clusters) {
  std::string out = "[";
  for (const auto& c : clusters) {
    // The opening bracket alone has size 1, so a comma is added from the second cluster on.
    if (out.size() > 1) out += ",";
    // Doubled braces are literal ones for fmt. The agent count {3} is used twice, so agents are
    // listed as running even when the servers are stopped. The port is written as a string, as it
    // is a label in the listing.
    out += fmt::format(
        R"({{"name":"{0}","serversCount":{1},"serversRunning":{2},"agentsCount":{3},"agentsRunning":{3},)"
        R"("nodes":[{{"name":"k3d-{0}-server-0","role":"server","created":"{4}",)"
        R"("runtimeLabels":{{"k3d.server.api.port":"{5}"}}}},)"
        R"({{"name":"k3d-{0}-serverlb","role":"loadbalancer","created":"{4}"}}]}})",
        c.name, c.servers, c.servers_running, c.agents, c.created, c.api_port);
  }
  return out + "]";
}

constexpr const char* kList = "k3d cluster list --output json";

// Puts a ClusterService and a K3dManager on top of a fake executor, so that command building and
// parsing are exercised while no k3d or kubectl is started.
class ClusterServiceTest : public ::testing::Test {
 protected:
  // Member initialisers have run by now, so temp_dir_ is set although it is declared further down.
  ClusterServiceTest() {
    std::filesystem::create_directories(temp_dir_);
  }
  ~ClusterServiceTest() override { std::filesystem::remove_all(temp_dir_); }

  // Builds a new service around whatever exec_ holds at that moment. A test that swaps the
  // executor must do so before calling this, as an older service keeps the former one.
  std::unique_ptr<ClusterService> Service(bool suppress_ui = false) {
    K3dManager::Options options;
    options.port_probe = std::make_shared<FreePorts>();
    options.temp_dir = temp_dir_;
    return std::make_unique<ClusterService>(std::make_unique<K3dManager>(exec_, options), exec_, suppress_ui,
                                            shared::Context::Background());
  }

  std::filesystem::path temp_dir_ =
      std::filesystem::temp_directory_path() /
      fmt::format("cluster-service-test-{}", ::testing::UnitTest::GetInstance()->random_seed());
  std::shared_ptr<FakeExecutor> exec_ = std::make_shared<FakeExecutor>();
  OutputCapture out_;
};

// Substring check used in most expectations; it leaves colours, borders and neighbouring lines out
// of the comparison.
bool Contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// ---- creation ----

TEST_F(ClusterServiceTest, ExistingClusterIsShownNotCreated) {
  exec_->On(kList, {0, Listing({{"dev"}}), ""});
  ASSERT_TRUE(Service()->CreateCluster({"dev", "k3d", 3, ""}).has_value());
  // One lookup is enough: once the name is found, neither a port check nor a create command may
  // follow.
  EXPECT_EQ(exec_->Lines(), std::vector<std::string>{kList});
  const std::string& text = out_.text();
  EXPECT_TRUE(Contains(text, "Cluster 'dev' already exists!")) << text;
  EXPECT_TRUE(Contains(text, " ⚠️  Cluster Already Running  ⚠️ ")) << text;
  EXPECT_TRUE(Contains(text, "STATUS:   Running ")) << text;
  EXPECT_TRUE(Contains(text, "TYPE:     K3D")) << text;
  // 1 server and 3 agents from the listing make 4.
  EXPECT_TRUE(Contains(text, "NODES:    4")) << text;
  EXPECT_TRUE(Contains(text, "NETWORK:  k3d-dev")) << text;
  EXPECT_TRUE(Contains(text, "What would you like to do?")) << text;
  EXPECT_TRUE(Contains(text, "  • Delete first: nimbrel cluster delete dev\n")) << text;
}

TEST_F(ClusterServiceTest, ExistingClusterBoxTellsItsRealState) {
  // 0 of 1 servers running, so the box must say Stopped even though the cluster exists.
  // Suppressing the UI removes the hints, not the box.
  exec_->On(kList, {0, Listing({{"dev", 0, 1}}), ""});
  ASSERT_TRUE(Service(/*suppress_ui=*/true)->CreateCluster({"dev", "k3d", 3, ""}).has_value());
  EXPECT_TRUE(Contains(out_.text(), "STATUS:   Stopped (0/1)")) << out_.text();
  EXPECT_FALSE(Contains(out_.text(), "What would you like to do?")) << "no hints in non-interactive mode";
}

TEST(RunningStateTextTest, GreenOnlyWhenEveryServerRuns) {
  // Colour has to be on, or there would be no escape codes to compare. 32 is green and 33 is
  // yellow in ANSI terminals.
  OutputCapture out(/*color=*/true);
  ClusterInfo info;
  info.Status = "1/1";
  EXPECT_EQ(RunningStateText(info), "\x1b[32mRunning\x1b[0m");
  info.Status = "0/1";
  EXPECT_EQ(shared::ui::StripAnsi(RunningStateText(info)), "Stopped (0/1)");
  EXPECT_TRUE(Contains(RunningStateText(info), "\x1b[33m"));
  // Some but not all servers running is Partial, with the counts kept in the text.
  info.Status = "1/3";
  EXPECT_EQ(shared::ui::StripAnsi(RunningStateText(info)), "Partial (1/3)");
}

TEST_F(ClusterServiceTest, FailedLookupStillCreatesAndRunsTheExactCommands) {
  // The existence check fails, the port collection and the second lookup see the new cluster.
  exec_->On(kList, {1, "", "docker not reachable"}, 1);
  // The last argument limits how often a reply is given, and a spent rule gives way to the next.
  // The first lookup thus fails, the second returns no clusters, and later ones see dev with port
  // 6550.
  exec_->On(kList, {0, "[]", ""}, 1);
  exec_->On(kList, {0, Listing({{"dev", 1, 1, 3, 6550}}), ""});
  std::string config_path;
  // The configuration file exists just while the command runs, so its presence has to be checked
  // from inside the fake call. The path is kept for the checks after the creation.
  exec_->OnCall("k3d cluster create", [&](const testing::ExecuteOptions& o) {
    // The arguments are cluster, create, --config and the path, which puts the path at index 3.
    config_path = o.Args.at(3);
    EXPECT_TRUE(std::filesystem::exists(config_path));
    return FakeReply{};
  });

  ASSERT_TRUE(Service()->CreateCluster({"dev", "k3d", 3, ""}).has_value());
  // Also proves that the callback ran; without it the checks on the path below would mean nothing.
  ASSERT_FALSE(config_path.empty());
  EXPECT_EQ(std::filesystem::path(config_path).parent_path(), temp_dir_);
  EXPECT_FALSE(std::filesystem::exists(config_path)) << "the configuration file must be removed";
  // The failed first lookup does not stop the creation. The kubectl context is switched after the
  // create command, and the last listing supplies the summary.
  EXPECT_EQ(exec_->Lines(), (std::vector<std::string>{
                               kList,
                               kList,
                               "k3d cluster create --config " + config_path + " --timeout 300s",
                               "kubectl config use-context k3d-dev",
                               kList,
                           }));
  const std::string& text = out_.text();
  EXPECT_TRUE(Contains(text, "Creating k3d cluster 'dev'...")) << text;
  EXPECT_TRUE(Contains(text, "Cluster 'dev' created successfully")) << text;
  EXPECT_TRUE(Contains(text, " ✅ Cluster Created ")) << text;
  EXPECT_TRUE(Contains(text, "NODES:    4")) << text;
  // The port is the one in the final listing, not a fixed value.
  EXPECT_TRUE(Contains(text, "API:      https://127.0.0.1:6550")) << text;
  EXPECT_TRUE(Contains(text, "🚀 Next Steps:")) << text;
  EXPECT_TRUE(Contains(text, "  3. View cluster status:  nimbrel cluster status dev\n")) << text;
}

TEST_F(ClusterServiceTest, SuppressedCreationReportsWithMessagesAndNoNextSteps) {
  // Two empty replies cover the existence check and the port collection; the third listing is the
  // one that must show the new cluster.
  exec_->On(kList, {0, "[]", ""}, 2);
  exec_->On(kList, {0, Listing({{"dev", 1, 1, 3, 6551}}), ""});
  ASSERT_TRUE(Service(/*suppress_ui=*/true)->CreateCluster({"dev", "k3d", 3, ""}).has_value());
  const std::string& text = out_.text();
  // With the UI suppressed, progress is written as plain message lines that end in a newline. The
  // summary with the address is still printed, the next steps are not.
  EXPECT_TRUE(Contains(text, " INFO  Creating k3d cluster 'dev'...\n")) << text;
  EXPECT_TRUE(Contains(text, " SUCCESS  Cluster 'dev' created successfully\n")) << text;
  EXPECT_TRUE(Contains(text, "API:      https://127.0.0.1:6551")) << text;
  EXPECT_FALSE(Contains(text, "Next Steps")) << text;
}

TEST_F(ClusterServiceTest, SummaryFallsBackToTheFixedAddressWithoutAPort) {
  exec_->On(kList, {0, "[]", ""}, 2);
  // Without nodes there is no label to read the API port from, which leads to the fixed address.
  // The missing agentsRunning field must not make the listing unreadable.
  exec_->On(kList, {0, R"([{"name":"dev","serversCount":1,"serversRunning":1,"agentsCount":1,"nodes":[]}])", ""});
  ASSERT_TRUE(Service(true)->CreateCluster({"dev", "k3d", 1, ""}).has_value());
  EXPECT_TRUE(Contains(out_.text(), "API:      https://0.0.0.0:6550")) << out_.text();
}

TEST_F(ClusterServiceTest, FailedCreationIsReturnedUnchanged) {
  exec_->On(kList, {0, "[]", ""});
  // The create command fails after the configuration was written, so this also covers the removal
  // of that file on the error path.
  exec_->On("k3d cluster create", {1, "", "port is already allocated"});
  auto created = Service()->CreateCluster({"dev", "k3d", 3, ""});
  ASSERT_FALSE(created.has_value());
  EXPECT_TRUE(Contains(created.error().message(), "cluster create operation failed for 'dev'"))
      << created.error().message();
  EXPECT_TRUE(Contains(out_.text(), "Failed to create cluster 'dev'")) << out_.text();
  EXPECT_FALSE(Contains(out_.text(), "Cluster Created"));
  // Any entry left in the directory fails the test and is named in the message.
  for (const auto& entry : std::filesystem::directory_iterator(temp_dir_)) ADD_FAILURE() << "left behind: " << entry;
}

// k3d's success is not enough: the new cluster must be listed before it is
// announced, and a listing that fails says so.
TEST_F(ClusterServiceTest, ACreationThatLeavesNoClusterFailsUnannounced) {
  struct Case {
    const char* name;
    // The reply to the lookup made after the create command, the point where the two cases differ.
    FakeReply second_lookup;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"not listed", {0, "[]", ""}, "cluster dev not found"},
      {"listing fails", {1, "", "docker went away"}, "docker went away"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    out_.clear();
    exec_ = std::make_shared<FakeExecutor>();
    exec_->On(kList, {0, "[]", ""}, 2);  // the existence check, the port claims
    exec_->On(kList, c.second_lookup);
    // The create command has no rule and so succeeds by default; the failure has to come from the
    // lookup after it.
    auto created = Service()->CreateCluster({"dev", "k3d", 3, ""});
    ASSERT_FALSE(created.has_value());
    const std::string message = created.error().message();
    EXPECT_TRUE(Contains(message, "k3d cluster create succeeded but cluster 'dev' is not there")) << message;
    EXPECT_TRUE(Contains(message, c.says)) << message;
    // The type is checked as well as the text, since callers can look for ErrClusterCreation in
    // the error.
    EXPECT_NE(shared::as<ErrClusterCreation>(created.error()), nullptr);
    EXPECT_TRUE(Contains(out_.text(), "Failed to create cluster 'dev'")) << out_.text();
    EXPECT_FALSE(Contains(out_.text(), "created successfully")) << out_.text();
    EXPECT_FALSE(Contains(out_.text(), "Cluster Created")) << out_.text();
  }
}

// `cluster create` leaves an existing cluster as it is, stopped or not;
// only the bootstrap's way starts it.
TEST_F(ClusterServiceTest, OnlyUseOrCreateStartsAStoppedCluster) {
  // This rule has no limit, so both calls below see the same stopped cluster.
  exec_->On(kList, {0, Listing({{"dev", 0, 1}}), ""});
  ASSERT_TRUE(Service(true)->CreateCluster({"dev", "k3d", 3, ""}).has_value());
  EXPECT_EQ(exec_->Lines(), std::vector<std::string>{kList});

  auto arrived = Service(true)->UseOrCreateCluster({"dev", "k3d", 3, ""});
  ASSERT_TRUE(arrived.has_value()) << arrived.error().message();
  EXPECT_EQ(*arrived, ClusterArrival::kStarted);
  // The executor keeps its history: the first kList belongs to CreateCluster above, the second and
  // the start command to this call.
  EXPECT_EQ(exec_->Lines(), (std::vector<std::string>{kList, kList, "k3d cluster start dev"}));

  // A new executor clears both the rules and the recorded lines. The cluster is running this time,
  // so it is reported as found and no start command follows.
  exec_ = std::make_shared<FakeExecutor>();
  exec_->On(kList, {0, Listing({{"dev"}}), ""});
  arrived = Service(true)->UseOrCreateCluster({"dev", "k3d", 3, ""});
  ASSERT_TRUE(arrived.has_value());
  EXPECT_EQ(*arrived, ClusterArrival::kFound);
  EXPECT_EQ(exec_->Lines(), std::vector<std::string>{kList});
}

// ---- deletion ----

TEST_F(ClusterServiceTest, DeleteRunsK3dAndLeavesTheSuccessScreenToTheCaller) {
  // No rule is set, so the delete command succeeds by default. The third argument, true here,
  // leaves no trace in the command line.
  ASSERT_TRUE(Service()->DeleteCluster("dev", "k3d", true).has_value());
  EXPECT_EQ(exec_->Lines(), std::vector<std::string>{"k3d cluster delete dev"});
  EXPECT_TRUE(Contains(out_.text(), "Deleting k3d cluster 'dev'...")) << out_.text();
  EXPECT_FALSE(Contains(out_.text(), "deleted successfully"));

  // The rule is added to the same executor after the successful run, so it affects the second
  // deletion and not the first.
  exec_->On("k3d cluster delete", {1, "", "boom"});
  auto failed = Service()->DeleteCluster("dev", "k3d", false);
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(Contains(failed.error().message(), "failed to delete cluster dev")) << failed.error().message();
  EXPECT_TRUE(Contains(out_.text(), "Failed to delete cluster 'dev'"));
}

// ---- status ----

TEST_F(ClusterServiceTest, MissingClusterOffAConsolePrintsNothing) {
  // Another cluster is listed, yet off a console it is not suggested: the error goes back to the
  // caller and the output stays empty.
  exec_->On(kList, {0, Listing({{"dev"}}), ""});
  shared::ui::Terminal::Get().SetIsTerminal(false);
  auto shown = Service()->ShowClusterStatus("ghost", false, false, false);
  ASSERT_FALSE(shown.has_value());
  EXPECT_EQ(shown.error().message(), "cluster 'ghost' not found");
  EXPECT_EQ(out_.text(), "");
}

TEST_F(ClusterServiceTest, MissingClusterOnAConsoleListsTheOthers) {
  struct Case {
    // The first lookup finds that ghost is missing; this second listing fills the box with the
    // names to suggest.
    FakeReply second_listing;
    std::string want;
  };
  // If the second listing fails, the box reads as if there were no clusters, and the error
  // returned is still the one about ghost.
  const std::vector<Case> cases = {
      {{0, Listing({{"dev"}, {"demo"}}), ""}, "Cluster 'ghost' not found\n\nAvailable clusters:\n  dev\n  demo"},
      {{0, "[]", ""}, "No clusters available\n\nCreate one: nimbrel cluster create"},
      {{1, "", "down"}, "No clusters available"},
  };
  auto& term = shared::ui::Terminal::Get();
  // Keeps the current setting so that it can be put back after the loop.
  const bool was_terminal = term.IsTerminal();
  term.SetIsTerminal(true);
  for (const auto& c : cases) {
    exec_ = std::make_shared<FakeExecutor>();
    // Limited to one use, so that the following rule answers the listing for the box.
    exec_->On(kList, {0, Listing({{"dev"}, {"demo"}}), ""}, 1);
    exec_->On(kList, c.second_listing);
    out_.clear();
    auto shown = Service()->ShowClusterStatus("ghost", false, false, false);
    ASSERT_FALSE(shown.has_value());
    EXPECT_EQ(shown.error().message(), "cluster 'ghost' not found");
    const std::string plain = shared::ui::StripAnsi(out_.text());
    EXPECT_TRUE(Contains(plain, " ❓ Cluster Not Found ")) << plain;
    // Box lines carry borders; compare the content without them.
    std::string content;
    // Walks the output line by line. On a last line without a newline, end is npos; the length
    // passed to substr is then larger than the rest, and substr stops at the end of the text.
    for (size_t pos = 0; pos < plain.size();) {
      size_t end = plain.find('\n', pos);
      std::string line = plain.substr(pos, end - pos);
      if (line.rfind("| ", 0) == 0) {
        // Cuts the left border and everything from the last " |" on. In "|   dev     |" that
        // marker is at 11, so 9 characters are taken from position 2; trimming the right side
        // leaves "  dev", with the indent the expected text needs.
        line = line.substr(2, line.rfind(" |") - 2);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        content += line + "\n";
      }
      pos = end == std::string::npos ? plain.size() : end + 1;
    }
    EXPECT_TRUE(Contains(content, c.want)) << content;
  }
  term.SetIsTerminal(was_terminal);
}

TEST_F(ClusterServiceTest, OtherLookupFailuresAreWrapped) {
  // Broken JSON is a failed lookup, not a missing cluster, so the message must not say "not
  // found". It is compared as a prefix because the end of it depends on the parser.
  exec_->On(kList, {0, "{not json", ""});
  auto shown = Service()->ShowClusterStatus("dev", false, false, false);
  ASSERT_FALSE(shown.has_value());
  EXPECT_EQ(shown.error().message().rfind("failed to get cluster status: cluster status operation failed for 'dev': "
                                          "failed to parse cluster list JSON",
                                          0),
            0U)
      << shown.error().message();
}

TEST_F(ClusterServiceTest, StatusScreenShowsThePublishedAddress) {
  // Port 6552 differs from the default in Listed, which shows that both address lines come from
  // the listing.
  exec_->On(kList, {0, Listing({{"dev", 0, 1, 3, 6552}}), ""});
  ASSERT_TRUE(Service()->ShowClusterStatus("dev", false, false, false).has_value());
  const std::string& text = out_.text();
  // The creation date is fixed, so the age grows with time; the check asks for "days ago" and
  // leaves the number open.
  for (const char* want : {" 📊 Cluster Status ", "STATUS:   Partial (0/1)", "API:      https://127.0.0.1:6552",
                           "AGE:      ", "days ago", "  API Server: https://127.0.0.1:6552\n",
                           "  Network:    k3d-dev\n", "⚙️ Management Commands:",
                           "  Delete cluster:      nimbrel cluster delete dev\n"}) {
    EXPECT_TRUE(Contains(text, want)) << want << "\n" << text;
  }
  // Usage belongs to the detailed view, and without it no kubectl command is run either.
  EXPECT_FALSE(Contains(text, "Resource Usage"));
  EXPECT_EQ(exec_->Lines(), std::vector<std::string>{kList});
}

TEST_F(ClusterServiceTest, DetailedStatusShowsMeasuredUsageOrSaysThereIsNone) {
  exec_->On(kList, {0, Listing({{"dev"}}), ""});
  // The metrics answer once and then fail, which lets one test cover both screens.
  exec_->On("kubectl --context k3d-dev top nodes",
           {0, "NAME                CPU(cores)   CPU(%)   MEMORY(bytes)   MEMORY(%)\n"
               "k3d-dev-server-0    88m          4%       612Mi           7%\n",
            ""},
           1);
  exec_->On("kubectl --context k3d-dev top nodes", {1, "", "error: Metrics API not available"});

  ASSERT_TRUE(Service()->ShowClusterStatus("dev", true, false, false).has_value());
  EXPECT_TRUE(Contains(out_.text(), "💾 Resource Usage:")) << out_.text();
  // The row must appear as kubectl printed it, columns and spacing included, with a two-space
  // indent in front.
  EXPECT_TRUE(Contains(out_.text(), "\n  k3d-dev-server-0    88m          4%       612Mi           7%\n")) << out_.text();
  EXPECT_FALSE(Contains(out_.text(), "0.2 cores"));

  out_.clear();
  // Missing metrics do not fail the status: the call still succeeds and prints a notice in place
  // of the table.
  ASSERT_TRUE(Service()->ShowClusterStatus("dev", true, false, false).has_value());
  EXPECT_TRUE(Contains(out_.text(), "Resource metrics are not available yet")) << out_.text();
  EXPECT_EQ(exec_->Lines(), (std::vector<std::string>{kList, "kubectl --context k3d-dev top nodes", kList,
                                                      "kubectl --context k3d-dev top nodes"}));
}

// ---- list ----

TEST_F(ClusterServiceTest, ClusterListByMode) {
  auto service = Service();
  // An empty list in quiet mode prints nothing at all, so a script reading names gets no stray
  // text.
  ASSERT_TRUE(service->DisplayClusterList({}, /*quiet=*/true, false).has_value());
  EXPECT_EQ(out_.text(), "");

  ASSERT_TRUE(service->DisplayClusterList({}, false, false).has_value());
  EXPECT_TRUE(Contains(out_.text(), "No clusters found for list operation")) << out_.text();

  ClusterInfo a;
  a.Name = "dev";
  a.Type = "k3d";
  a.Status = "1/1";
  a.NodeCount = 4;
  ClusterInfo b = a;
  b.Name = "demo";
  out_.clear();
  // Quiet decides the format even with the third argument set: bare names, one per line, in the
  // order given.
  ASSERT_TRUE(service->DisplayClusterList({a, b}, true, true).has_value());
  EXPECT_EQ(out_.text(), "dev\ndemo\n");

  out_.clear();
  ASSERT_TRUE(service->DisplayClusterList({a, b}, false, true).has_value());
  EXPECT_TRUE(Contains(out_.text(), "NAME | TYPE | STATUS | NODES | CREATED")) << out_.text();
  EXPECT_LT(out_.text().find("dev "), out_.text().find("demo"));
  EXPECT_TRUE(Contains(out_.text(), "Use 'nimbrel cluster status <name>' for detailed cluster information"));
  // The display works from the list passed in and does not ask k3d again.
  EXPECT_TRUE(exec_->Lines().empty());
}

TEST_F(ClusterServiceTest, ListAndLookupsForwardTheProvider) {
  exec_->On(kList, {0, Listing({{"dev"}}), ""});
  // k3d's own failure text for ghost must come back as the service's "not found" message, not as a
  // failed command.
  exec_->On("k3d cluster get ghost", {1, "", "No nodes found"});
  auto service = Service();
  auto listed = service->ListClusters();
  ASSERT_TRUE(listed.has_value());
  ASSERT_EQ(listed->size(), 1U);
  EXPECT_EQ(listed->front().Status, "1/1");
  EXPECT_EQ(*service->DetectClusterType("dev"), "k3d");
  auto missing = service->DetectClusterType("ghost");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "cluster 'ghost' not found");
}

}  // namespace
}  // namespace nimbrel::cluster
