/*
 * Drives K3dManager against a scripted executor, so the command lines, time limits and error texts
 * can be checked without k3d or kubectl. A creation lists the clusters, picks ports, writes a
 * configuration file, runs k3d with it, switches the kubectl context and removes the file. As the
 * file is gone when CreateCluster returns, the fixture copies it while the fake k3d runs. Ports in
 * use come from a probe object given to the manager, and each fixture test has its own temporary
 * directory, which must be empty again afterwards.
 */
#include <gtest/gtest.h>

#include "shared/exec/time_limits.h"

#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <sstream>

#include <fmt/format.h>

#include "cluster/models/cluster_errors.h"
#include "cluster/providers/k3d/k3d_config_file.h"
#include "cluster/providers/k3d/k3d_manager.h"
#include "shared/error/outcome.h"
#include "shared/report/error_handler.h"
#include "support/fake_executor.h"
#include "support/output_capture.h"
#include "unit/cluster/busy_ports.h"

namespace nimbrel::cluster {
namespace {

using testing::BusyPorts;

namespace fs = std::filesystem;
using testing::FakeExecutor;
using testing::FakeReply;
using shared::exec::TimeLimit;

// Binary mode keeps the bytes as they are for exact comparison. A file that can't be opened gives
// an empty string, not an error, so a missing fixture shows up as a text mismatch.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The expected configuration files, kept as files so they read as k3d sees them.
std::string Fixture(const std::string& name) {
  return ReadFile(fs::path(NIMBREL_UNIT_TEST_DIR) / "cluster" / "fixtures" / name);
}

// GoogleTest builds a new object of this class for each test, so the executor and the captured
// values start afresh. Tests that loop over cases replace executor_ themselves to get the same
// effect within one test.
class K3dManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running side by side apart, and the counter separates the
    // tests within one process.
    temp_dir_ = fs::temp_directory_path() / fmt::format("k3d-manager-test-{}-{}", ::getpid(), counter_++);
    fs::create_directories(temp_dir_);
  }
  void TearDown() override { fs::remove_all(temp_dir_); }

  // The manager is given executor_ as it is at this moment. A test that swaps the executor must do
  // so before calling this, or the manager keeps using the old one. The ports in busy are those
  // the probe reports as taken.
  K3dManager Manager(std::set<int> busy = {}, bool verbose = false) {
    K3dManager::Options options;
    options.verbose = verbose;
    options.port_probe = std::make_shared<BusyPorts>(std::move(busy));
    options.temp_dir = temp_dir_;
    return K3dManager(executor_, options);
  }

  // Files left in the temporary directory.
  std::vector<std::string> Leftovers() const {
    // Throws if the directory itself is gone, so it can't be used between removing temp_dir_ and
    // creating it again.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(temp_dir_)) names.push_back(entry.path().filename());
    return names;
  }

  // Records the configuration k3d was given while k3d "runs".
  void CaptureConfigOnCreate(FakeReply reply = {}) {
    executor_->OnCall("k3d cluster create", [this, reply](const testing::ExecuteOptions& options) {
      // The arguments are cluster, create, --config and then the path, which makes the path number
      // 3. If the manager puts a flag before --config, this index has to change too.
      config_path_ = options.Args.at(3);
      config_seen_ = ReadFile(config_path_);
      // The mask keeps the nine read, write and execute bits and drops set-id and sticky bits, so
      // the result can be compared directly.
      config_perms_ = fs::status(config_path_).permissions() & fs::perms::all;
      return reply;
    });
  }

  std::shared_ptr<FakeExecutor> executor_ = std::make_shared<FakeExecutor>();
  fs::path temp_dir_;
  std::string config_path_;
  std::string config_seen_;
  fs::perms config_perms_ = fs::perms::none;
  // Has to be static: a plain member would start at 0 in each new fixture object and give the
  // tests of one process the same directory name.
  static inline int counter_ = 0;
};

// A context that nobody cancels; the interruption test makes its own.
const shared::Context kCtx = shared::Context::Background();

// Rendering does no validation: counts of 0 and -4 produce a file here, while CreateCluster turns
// a count of 0 away before it gets this far. The last argument holds the API, HTTP and HTTPS ports
// in that order.
TEST(K3dConfigFile, ByteForByte) {
  struct Case {
    int node_count;
    std::string version;
    std::string fixture;
  };
  const Case cases[] = {
      {3, "", "k3d-config-3-agents.yaml"},
      {1, "latest", "k3d-config-latest.yaml"},
      {0, "v1.30.2-k3s2", "k3d-config-no-agents-asked.yaml"},
      {-4, "", "k3d-config-negative-agents.yaml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    EXPECT_EQ(RenderK3dConfig({"demo", "k3d", c.node_count, c.version}, {6550, 80, 443}), Fixture(c.fixture));
  }
}

TEST_F(K3dManagerTest, CreateRunsK3dWithTheFileThenSwitchesContextAndRemovesTheFile) {
  CaptureConfigOnCreate();
  auto manager = Manager();
  const auto created = manager.CreateCluster(kCtx, {"demo", "k3d", 3, ""});
  ASSERT_TRUE(created) << created.error().message();
  // config_path_ was filled in by the callback during the creation, so the expected line can hold
  // a file name that differs from run to run. The listing comes first because its claimed ports
  // shape the file.
  EXPECT_EQ(executor_->Lines(), (std::vector<std::string>{
                                    "k3d cluster list --output json",
                                    "k3d cluster create --config " + config_path_ + " --timeout 300s",
                                    "kubectl config use-context k3d-demo",
                                }));
  // k3d's own --timeout bounds the creation, ours a little after it; the
  // rest are quick.
  EXPECT_EQ(executor_->Limits(), (std::vector<TimeLimit>{TimeLimit::kQuick, TimeLimit::kLongStep, TimeLimit::kQuick}));
  // Call 1 is the creation. Its limit is 330 seconds against the 300 passed to k3d, so k3d reaches
  // its own limit first, with 30 seconds to spare.
  EXPECT_EQ(shared::exec::TimeLimitOf(shared::Context::Background(), executor_->Calls()[1]), std::chrono::seconds(330));
  EXPECT_EQ(config_seen_, Fixture("k3d-config-3-agents.yaml"));
  // A private file of its own in the temporary directory.
  EXPECT_EQ(fs::path(config_path_).parent_path(), temp_dir_);
  // Only the two ends of the name are fixed; the part between them is left open.
  const std::string name = fs::path(config_path_).filename();
  EXPECT_TRUE(name.starts_with("k3d-config-") && name.ends_with(".yaml")) << name;
  EXPECT_EQ(config_perms_, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(K3dManagerTest, CreateAvoidsPortsOtherClustersClaim) {
  // The probe reports no port as busy here, so only the listing can steer the choice away from
  // 6550 and 80. That matters for a cluster that holds ports in its settings without listening on
  // them.
  executor_->On("k3d cluster list", {0, R"([{"name": "other", "serversCount": 1, "nodes": [
      {"role": "server", "created": "2024-05-01T10:00:00Z", "runtimeLabels": {"k3d.server.api.port": "6550"}},
      {"role": "loadbalancer", "portMappings": {"80/tcp": [{"HostIp": "0.0.0.0", "HostPort": "80"}]}}]}])", ""});
  CaptureConfigOnCreate();
  auto manager = Manager();
  ASSERT_TRUE(manager.CreateCluster(kCtx, {"demo", "k3d", 1, ""}));
  EXPECT_EQ(config_seen_, Fixture("k3d-config-alternative-ports.yaml"));
}

// The listing only helps to choose ports, so a creation goes ahead without it. The three replies
// are no output, a failed command and JSON that breaks off. Port 6550 is busy for the probe, and
// the expected file shows that the probe still counts when the listing does not.
TEST_F(K3dManagerTest, UnreadableListingLeavesOnlyTheSocketProbe) {
  for (const FakeReply& listing : {FakeReply{0, "", ""}, FakeReply{1, "", "boom"}, FakeReply{0, "{", ""}}) {
    // New executor first, then its replies, then the manager: each later step uses the executor
    // set here.
    executor_ = std::make_shared<FakeExecutor>();
    executor_->On("k3d cluster list", listing);
    CaptureConfigOnCreate();
    auto manager = Manager({6550});
    const auto created = manager.CreateCluster(kCtx, {"demo", "k3d", 1, ""});
    ASSERT_TRUE(created) << created.error().message();
    EXPECT_EQ(config_seen_, Fixture("k3d-config-api-alternative.yaml"));
  }
}

TEST_F(K3dManagerTest, FailuresAreWrappedAndTheFileIsAlwaysRemoved) {
  struct Case {
    std::string name;
    std::string failing;  // command prefix that fails
    std::string operation;
    std::string message;
  };
  // The braces in the first message stand for the path of the configuration file, which is known
  // only after the run.
  const Case cases[] = {
      {"k3d create fails", "k3d cluster create", "create",
       "cluster create operation failed for 'demo': failed to create cluster demo: command failed: k3d cluster "
       "create --config {} --timeout 300s (exit code: 1): exit status 1"},
      {"context switch fails", "kubectl config use-context", "context-switch",
       "cluster context-switch operation failed for 'demo': failed to switch kubectl context to k3d-demo: command "
       "failed: kubectl config use-context k3d-demo (exit code: 1): exit status 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    executor_ = std::make_shared<FakeExecutor>();
    const bool k3d_fails = c.failing == "k3d cluster create";
    // The capturing callback has to give the failing reply itself, because the test needs both the
    // path and the failure from the same command.
    CaptureConfigOnCreate(k3d_fails ? FakeReply{1, "", "nope"} : FakeReply{});
    if (!k3d_fails) executor_->On(c.failing, {1, "", "nope"});
    auto manager = Manager();
    const auto created = manager.CreateCluster(kCtx, {"demo", "k3d", 1, ""});
    ASSERT_FALSE(created);
    // The pattern is chosen at run time, hence fmt::runtime. The second message has no braces, and
    // fmt ignores the unused path.
    EXPECT_EQ(created.error().message(), fmt::format(fmt::runtime(c.message), config_path_));
    const auto* operation = shared::kind_of<ErrClusterOperation>(created.error());
    ASSERT_NE(operation, nullptr);
    EXPECT_EQ(operation->Operation, c.operation);
    EXPECT_EQ(operation->Cluster, "demo");
    ASSERT_NE(created.error().cause(), nullptr);
    // Holds for the context switch too, where k3d has already created the cluster when the failure
    // comes.
    EXPECT_TRUE(Leftovers().empty());
  }
}

// The report of a failed creation: k3d's own refusal (status 1) lists what to
// check; any other failure shows its details. Wrapping keeps either.
TEST_F(K3dManagerTest, CreationFailureCarriesItsReport) {
  const std::string steps =
      "  Issue: k3d cluster creation failed\n"
      "\n"
      " INFO  🔧 Troubleshooting steps:\n"
      "  1. Check Docker is running: docker info\n"
      "  2. Check available ports: lsof -i :6550\n"
      "  3. Try with different name: nimbrel cluster create my-test\n"
      "  4. Check k3d directly: k3d version\n";
  for (const int code : {1, 2}) {
    SCOPED_TRACE(code);
    executor_ = std::make_shared<FakeExecutor>();
    executor_->On("k3d cluster create", {code, "", "FATA port is already allocated"});
    // No capturing callback is needed: the expected report takes its command text from the error
    // itself.
    const auto created = Manager().CreateCluster(kCtx, {"demo", "k3d", 1, ""});
    ASSERT_FALSE(created);
    // Capture starts after the creation has failed, so the text holds the report alone.
    testing::OutputCapture out;
    (void)shared::report::NewErrorHandler(false).HandleError(shared::Wrap("bootstrap failed", created.error()));
    // With status 1 the wrapper's words don't appear, as the steps replace the message. With
    // status 2 the details show the whole chain, beginning with the wrapper.
    const std::string details = code == 1 ? steps : "  Details: bootstrap failed: " + created.error().message() + "\n";
    EXPECT_EQ(out.text(), "  ERROR   ❌ Failed to create cluster\n" + details);
  }
}

TEST_F(K3dManagerTest, NoApiPortMeansNoFileAndNoCreate) {
  std::set<int> busy;
  // Both ends are included, 1001 ports in all, which is enough to exhaust the search for the first
  // port. Index 0 in the message is that first port, the API port.
  for (int port = 6550; port <= 7550; ++port) busy.insert(port);
  auto manager = Manager(busy);
  const auto created = manager.CreateCluster(kCtx, {"demo", "k3d", 1, ""});
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().message(),
            "cluster create operation failed for 'demo': failed to create config file: failed to allocate available "
            "ports: could not find available port for index 0");
  // The listing is read before ports are chosen, so it is the only command that runs.
  EXPECT_EQ(executor_->Lines(), (std::vector<std::string>{"k3d cluster list --output json"}));
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(K3dManagerTest, UnwritableTempDirFailsCreation) {
  auto manager = Manager();
  // Taken away after the manager was built, so the failure comes from opening the file and not
  // from setting up the manager.
  fs::remove_all(temp_dir_);
  const auto created = manager.CreateCluster(kCtx, {"demo", "k3d", 1, ""});
  ASSERT_FALSE(created);
  EXPECT_TRUE(created.error().message().starts_with(
      "cluster create operation failed for 'demo': failed to create config file: open " + temp_dir_.string() +
      "/k3d-config-"))
      << created.error().message();
  EXPECT_TRUE(created.error().message().ends_with(".yaml: no such file or directory")) << created.error().message();
  // Puts back what SetUp made, so the fixture ends in the state it expects.
  fs::create_directories(temp_dir_);
}

// An executor that "runs" k3d until its context is cancelled.
// k3d, interrupted while it runs: the program's signal watcher cancels the
// root context, which ends k3d.
class BlockingExecutor final : public shared::exec::CommandExecutor {
 public:
  explicit BlockingExecutor(std::function<void()> interrupt) : interrupt_(std::move(interrupt)) {}
  shared::exec::Execution ExecuteWithOptions(const shared::Context& ctx,
                                             const shared::exec::ExecuteOptions& options) override {
    shared::exec::Execution out;
    // Only the creation blocks. Other commands, such as the listing before it, return a default
    // result at once.
    if (options.Command == "k3d" && options.Args.at(1) == "create") {
      // Without this check, an empty directory at the end could also mean that the file was never
      // written.
      config_existed = fs::exists(options.Args.at(3));
      // Interrupting before the wait means the wait should end at once. The ten seconds are a
      // ceiling: if the cancellation does not reach this context, the test fails instead of
      // hanging.
      interrupt_();
      cancelled = !ctx.WaitFor(std::chrono::seconds(10));
      // Imitates a process ended by a signal, which has no exit code of its own. The manager must
      // see the interruption behind it and not report an ordinary failure.
      out.result.ExitCode = -1;
      out.status = shared::Fail("command failed: k3d cluster create (exit code: -1): signal: killed");
    }
    return out;
  }
  bool config_existed = false;
  bool cancelled = false;

 private:
  std::function<void()> interrupt_;
};

TEST_F(K3dManagerTest, InterruptDuringCreateEndsK3dAndRemovesTheFile) {
  auto [ctx, cancel] = shared::WithCancel(shared::Context::Background());
  // The init-capture holds the structured binding by reference, which also works where a compiler
  // won't capture such a name directly. The executor therefore must not be used after cancel goes
  // out of scope.
  auto blocking = std::make_shared<BlockingExecutor>([&cancel = cancel] { cancel(); });
  K3dManager::Options options;
  options.port_probe = std::make_shared<BusyPorts>();
  options.temp_dir = temp_dir_;
  K3dManager manager(blocking, options);
  const auto created = manager.CreateCluster(ctx, {"demo", "k3d", 1, ""});
  EXPECT_TRUE(blocking->config_existed);
  EXPECT_TRUE(blocking->cancelled);
  ASSERT_FALSE(created);
  // An interruption, not a failed creation: reported as a cancellation.
  EXPECT_TRUE(shared::IsInterrupted(created.error()));
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(K3dManagerTest, VerboseAddsFlagAndEchoesTheFile) {
  testing::OutputCapture output;
  CaptureConfigOnCreate();
  auto manager = Manager({}, /*verbose=*/true);
  ASSERT_TRUE(manager.CreateCluster(kCtx, {"demo", "k3d", 1, ""}));
  EXPECT_EQ(executor_->Lines().at(1), "k3d cluster create --config " + config_path_ + " --timeout 300s --verbose");
  // An exact match: the file's text plus one more newline, and nothing else printed by the
  // creation. It has to come from the captured copy because the file is already gone.
  EXPECT_EQ(output.text(), "DEBUG: Config file content for demo:\n" + config_seen_ + "\n");
  ASSERT_TRUE(manager.DeleteCluster(kCtx, "demo", "k3d", false));
  EXPECT_EQ(executor_->Lines().back(), "k3d cluster delete demo --verbose");
}

// Checks run before any command and the first fault wins: with name, type and count all wrong, the
// name is reported. Types are matched by case, so K3D has no provider. A line break in the name or
// version would add a line to the YAML file, and a name such as --all would be read by k3d as a
// flag, so both are refused.
TEST_F(K3dManagerTest, ValidationRunsNoCommand) {
  struct Case {
    ClusterConfig config;
    std::string message;
  };
  const Case cases[] = {
      {{"", "k3d", 1, ""}, "invalid cluster config - name:  (cluster name cannot be empty)"},
      {{"demo", "", 1, ""}, "invalid cluster config - type:  (cluster type cannot be empty)"},
      {{"demo", "k3d", 0, ""}, "invalid cluster config - nodeCount: 0 (node count must be at least 1)"},
      {{"demo", "k3d", 100, ""}, "invalid cluster config - nodeCount: 100 (node count must be between 1 and 99)"},
      {{"", "", 0, ""}, "invalid cluster config - name:  (cluster name cannot be empty)"},
      {{"demo", "gke", 1, ""}, "no provider available for cluster type 'gke'"},
      {{"demo", "K3D", 1, ""}, "no provider available for cluster type 'K3D'"},
      {{"demo\nservers: 9", "k3d", 1, ""},
       "invalid cluster config - name: demo\nservers: 9 (cluster name may contain only letters, numbers, and "
       "hyphens, and must start and end with a letter or number)"},
      {{"--all", "k3d", 1, ""},
       "invalid cluster config - name: --all (cluster name may contain only letters, numbers, and hyphens, and must "
       "start and end with a letter or number)"},
      {{"demo", "k3d", 1, "v1\nservers: 9"},
       "invalid cluster config - k8sVersion: v1\nservers: 9 (invalid Kubernetes version \"v1\\nservers: 9\": must be "
       "an image tag (letters, digits, '_', '.' and '-', at most 128 characters, not starting with '.' or '-'))"},
  };
  // One manager and one executor serve all the calls below, so the final check covers the whole
  // test.
  auto manager = Manager();
  for (const auto& c : cases) {
    const auto created = manager.CreateCluster(kCtx, c.config);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().message(), c.message);
  }
  EXPECT_FALSE(manager.DeleteCluster(kCtx, "", "k3d", false));
  EXPECT_EQ(manager.DeleteCluster(kCtx, "demo", "gke", true).error().message(),
            "no provider available for cluster type 'gke'");
  EXPECT_FALSE(manager.StartCluster(kCtx, "", "k3d"));
  EXPECT_FALSE(manager.StartCluster(kCtx, "demo", "gke"));
  EXPECT_FALSE(manager.GetClusterStatus(kCtx, ""));
  EXPECT_FALSE(manager.DetectClusterType(kCtx, ""));
  EXPECT_NE(shared::kind_of<ErrProviderNotFound>(manager.GetKubeconfig(kCtx, "demo", "gke").error()), nullptr);
  EXPECT_TRUE(executor_->Lines().empty());
}

TEST_F(K3dManagerTest, DeleteStartAndKubeconfig) {
  auto manager = Manager();
  // The last argument is true here, yet the command is the same as without it.
  ASSERT_TRUE(manager.DeleteCluster(kCtx, "demo", "k3d", true));
  ASSERT_TRUE(manager.StartCluster(kCtx, "demo", "k3d"));
  executor_->On("k3d kubeconfig get", {0, "apiVersion: v1\n", ""}, 1);
  const auto kubeconfig = manager.GetKubeconfig(kCtx, "demo", "k3d");
  ASSERT_TRUE(kubeconfig);
  EXPECT_EQ(*kubeconfig, "apiVersion: v1\n");
  EXPECT_EQ(executor_->Lines(), (std::vector<std::string>{"k3d cluster delete demo", "k3d cluster start demo",
                                                          "k3d kubeconfig get demo"}));
  // Deleting and starting get the long limit like a creation; fetching the kubeconfig is expected
  // to be quick.
  EXPECT_EQ(executor_->Limits(),
            (std::vector<TimeLimit>{TimeLimit::kLongStep, TimeLimit::kLongStep, TimeLimit::kQuick}));

  // From here on the k3d commands fail. Delete and start wrap the failure with the operation and
  // the cluster, while GetKubeconfig adds only its own sentence, so callers see two shapes of
  // message.
  executor_->On("k3d", {1, "", ""});
  EXPECT_EQ(manager.DeleteCluster(kCtx, "demo", "k3d", false).error().message(),
            "cluster delete operation failed for 'demo': failed to delete cluster demo: command failed: k3d cluster "
            "delete demo (exit code: 1): exit status 1");
  EXPECT_EQ(manager.StartCluster(kCtx, "demo", "k3d").error().message(),
            "cluster start operation failed for 'demo': failed to start cluster demo: command failed: k3d cluster "
            "start demo (exit code: 1): exit status 1");
  EXPECT_EQ(manager.GetKubeconfig(kCtx, "demo", "k3d").error().message(),
            "failed to get kubeconfig for cluster demo: command failed: k3d kubeconfig get demo (exit code: 1): exit "
            "status 1");
}

TEST_F(K3dManagerTest, DetectClusterTypeOnlyAsksK3d) {
  auto manager = Manager();
  // Success of the command is enough; its output is not parsed, and text that isn't JSON does no
  // harm.
  executor_->On("k3d cluster get demo", {0, "not json at all", ""});
  const auto type = manager.DetectClusterType(kCtx, "demo");
  ASSERT_TRUE(type);
  EXPECT_EQ(*type, "k3d");
  executor_->On("k3d cluster get", {1, "", "No nodes found"});
  const auto missing = manager.DetectClusterType(kCtx, "other");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "cluster 'other' not found");
  EXPECT_EQ(shared::kind_of<ErrClusterNotFound>(missing.error())->Name, "other");
}

// Names are matched by case, so demo and Demo are two clusters and DEMO is neither. The status
// lookup uses the listing: the node count of 4 is 1 server + 3 agents although a single node is
// listed.
TEST_F(K3dManagerTest, ListingAndStatusLookup) {
  executor_->On("k3d cluster list", {0, R"([
      {"name": "demo", "serversCount": 1, "serversRunning": 1, "agentsCount": 3,
       "nodes": [{"role": "server", "created": "2024-05-01T10:00:00Z",
                  "runtimeLabels": {"k3d.server.api.port": "6551"}}]},
      {"name": "Demo", "serversCount": 1, "serversRunning": 0, "agentsCount": 0}])", ""});
  auto manager = Manager();
  const auto all = manager.ListAllClusters(kCtx);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 2u);

  const auto demo = manager.GetClusterStatus(kCtx, "demo");
  ASSERT_TRUE(demo);
  EXPECT_EQ(demo->Status, "1/1");
  EXPECT_EQ(demo->NodeCount, 4);
  EXPECT_EQ(demo->APIPort, 6551);
  EXPECT_EQ(manager.GetClusterStatus(kCtx, "Demo")->Status, "0/1");

  const auto missing = manager.GetClusterStatus(kCtx, "DEMO");
  ASSERT_FALSE(missing);
  // No quotes around the inner name, unlike the text of NewClusterNotFoundError, so the two
  // messages can't stand in for each other.
  EXPECT_EQ(missing.error().message(), "cluster status operation failed for 'DEMO': cluster DEMO not found");
  ASSERT_NE(missing.error().cause(), nullptr);
  EXPECT_EQ(missing.error().cause()->message(), "cluster DEMO not found");
}

// An unreadable listing is fatal here, although a creation carries on without it. The cases cover
// a failed command, no output, a count of the wrong type and a k3d that never answers, which ends
// at 30 seconds.
TEST_F(K3dManagerTest, ListingFailures) {
  struct Case {
    FakeReply reply;
    std::string prefix;
  };
  const Case cases[] = {
      {{1, "", "docker down"}, "failed to list clusters: command failed: k3d cluster list --output json"},
      {{0, "", ""}, "failed to parse cluster list JSON: "},
      {{0, R"([{"serversCount": "one"}])", ""}, "failed to parse cluster list JSON: "},
      {FakeReply{.hangs = true}, "failed to list clusters: k3d cluster list did not answer within 30s"},
  };
  for (const auto& c : cases) {
    executor_ = std::make_shared<FakeExecutor>();
    executor_->On("k3d cluster list", c.reply);
    auto manager = Manager();
    const auto listed = manager.ListClusters(kCtx);
    ASSERT_FALSE(listed);
    EXPECT_TRUE(listed.error().message().starts_with(c.prefix)) << listed.error().message();
    const auto status = manager.GetClusterStatus(kCtx, "demo");
    ASSERT_FALSE(status);
    // A failed listing must not look like a missing cluster: the lookup passes on the listing's
    // message whole, behind its own prefix.
    EXPECT_EQ(status.error().message(), "cluster status operation failed for 'demo': " + listed.error().message());
  }
}

TEST(K3dManagerConstructors, DefaultsMatchTheServices) {
  auto executor = std::make_shared<FakeExecutor>();
  executor->On("k3d cluster list", {0, "[]", ""});
  // Built without a verbose choice, this manager adds no flag to the command; the one below asks
  // for it and does. A deletion doesn't list clusters first, so the scripted listing leaves no
  // line in the result.
  ASSERT_TRUE(CreateClusterManagerWithExecutor(executor)->DeleteCluster(kCtx, "demo", "k3d", false));
  ASSERT_TRUE(NewK3dManager(executor, true)->DeleteCluster(kCtx, "demo", "k3d", false));
  EXPECT_EQ(executor->Lines(),
            (std::vector<std::string>{"k3d cluster delete demo", "k3d cluster delete demo --verbose"}));
}

}  // namespace
}  // namespace nimbrel::cluster
