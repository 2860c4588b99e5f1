// `nimbrel doctor`'s decisions, driven through RunDoctor with a scripted
// machine: which programs are on PATH, what they answer, which ports are
// taken, how much memory there is.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "doctor/doctor.h"
#include "doctor/doctor_document.h"
#include "doctor/tool_findings.h"
#include "shared/error/outcome.h"
#include "shared/exec/time_limits.h"
#include "shared/json/json.h"
#include "support/param_names.h"
#include "support/remote_cluster.h"
#include "support/temp_dir.h"
#include "unit/prerequisites/tool_machine.h"

namespace nimbrel::doctor {
namespace {

using namespace std::chrono_literals;
using prerequisites::Platform;
using prerequisites::ToolState;
using testing::FakeReply;

// The ULL suffix makes the arithmetic 64-bit: 32 * kGiB is 2^35, which would overflow a 32-bit
// integer.
constexpr std::uint64_t kGiB = 1024ULL * 1024 * 1024;
constexpr const char* kListing = "k3d cluster list --output json";
constexpr const char* kContexts = "kubectl config get-contexts -o name";

// Ports that cannot be bound, as the socket probe would find them.
class TakenPorts final : public cluster::PortProbe {
 public:
  explicit TakenPorts(std::set<int> taken) : taken_(std::move(taken)) {}
  bool IsPortAvailable(int port) override { return !taken_.contains(port); }

 private:
  std::set<int> taken_;
};

// The fields are the knobs of the scripted machine. A test sets them and then calls Run or Report,
// which read them at that moment, so a change made afterwards has no effect on the report. The
// defaults describe a healthy machine: 32 GiB of memory, no port taken, no chosen kube context.
class DoctorTest : public ::testing::Test {
 protected:
  DoctorTest() {
    machine_.on_path = {"docker", "kubectl", "k3d", "git", "helm", "mkcert", "telepresence", "jq", "skaffold"};
    // The run log check looks at this directory. Without it that check would warn, and tests that
    // expect no problem, or exactly one, would fail.
    std::filesystem::create_directory(dir_ / "logs");
  }

  // A test's own answers come first: the fake uses the first rule that matches.
  shared::Result<DoctorReport> Run() {
    // helm, mkcert, telepresence, jq and skaffold get no rule here, yet the healthy test expects
    // them to be usable: a command without a rule has to count as a success.
    machine_.executor->On("kubectl version --client", {0, "Client Version: v1.31.5\nKustomize Version: v5.4.2\n", ""});
    // The second line holds another version number. The healthy test expects v5.7.4, so v1.30.4
    // from the line below must not be picked up.
    machine_.executor->On("k3d version", {0, "k3d version v5.7.4\nk3s version v1.30.4-k3s1 (default)\n", ""});
    // A rule matches by prefix: the command that is run goes on with --format {{.Client.Version}},
    // which is why the answer is a bare number.
    machine_.executor->On("docker version", {0, "27.3.1\n", ""});
    machine_.executor->On("git --version", {0, "git version 2.39.5\n", ""});
    machine_.executor->On(kListing, {0, "[]", ""});
    DoctorOptions options;
    options.env.tools = machine_.Env();
    // Set after Env() has filled the tools, so that a test can put a cancelled context in ctx_.
    options.env.tools.ctx = ctx_;
    // Captures the fixture rather than a number, so memory_ is read when RunDoctor asks for it.
    options.env.total_memory_bytes = [this] { return memory_; };
    // The probe gets its own copy of taken_, so a test must fill the set before it calls Run.
    options.port_probe = std::make_shared<TakenPorts>(taken_);
    options.log_dir = (dir_ / "logs").string();
    options.kube_context = kube_context_;
    return RunDoctor(options);
  }

  // For tests that expect RunDoctor to succeed. The check is an EXPECT because gtest allows fatal
  // assertions only in functions that return void; after a failure the test goes on with an empty
  // report. The error message is read only when the check fails.
  DoctorReport Report() {
    auto report = Run();
    EXPECT_TRUE(report) << report.error().message();
    return report ? *report : DoctorReport{};
  }

  testing::ToolMachine machine_;
  shared::Context ctx_ = shared::Context::Background();
  std::uint64_t memory_ = 32 * kGiB;
  std::set<int> taken_;
  std::string kube_context_;
  testing::TempDir dir_;
};

// The result refers into the report, so keep the report in a named variable for as long as the
// finding is used; a temporary passed in here would be gone by the next statement.
const ToolFinding& Tool(const DoctorReport& report, const std::string& name) {
  const auto found = std::find_if(report.Tools.begin(), report.Tools.end(), [&](const auto& t) { return t.Name == name; });
  EXPECT_NE(found, report.Tools.end()) << name;
  return *found;
}

const CheckFinding& Check(const DoctorReport& report, const std::string& name) {
  const auto found =
      std::find_if(report.Checks.begin(), report.Checks.end(), [&](const auto& c) { return c.Name == name; });
  EXPECT_NE(found, report.Checks.end()) << name;
  return *found;
}

// Besides the versions this fixes the order of the tools. The document tests further down rely on
// it when they index the array: 0 is docker, 1 is kubectl, 3 is git.
TEST_F(DoctorTest, HealthyMachineIsReadyWithEveryToolsVersion) {
  const DoctorReport report = Report();
  EXPECT_TRUE(report.Ready());
  EXPECT_TRUE(report.Problems.empty());
  std::vector<std::string> names;
  for (const ToolFinding& tool : report.Tools) {
    names.push_back(tool.Name);
    EXPECT_EQ(tool.State, ToolState::kUsable) << tool.Name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"docker", "kubectl", "k3d", "git", "helm", "mkcert", "telepresence",
                                             "jq", "skaffold"}));
  EXPECT_EQ(Tool(report, "docker").Version, "27.3.1");
  EXPECT_EQ(Tool(report, "kubectl").Version, "v1.31.5");
  EXPECT_EQ(Tool(report, "k3d").Version, "v5.7.4");
  EXPECT_EQ(Tool(report, "git").Version, "2.39.5");
  // jq belongs to the dev group alone, so a missing jq must not count against the cluster or chart
  // groups.
  EXPECT_EQ(Tool(report, "jq").Groups, (std::vector<std::string>{"dev"}));
  for (const GroupFinding& group : report.Groups) EXPECT_TRUE(group.CanRun) << group.Name;
  for (const CheckFinding& check : report.Checks) EXPECT_EQ(check.Status, CheckStatus::kOk) << check.Name;
}

// Uses the healthy machine because a program that is off PATH is not run at all, and its command
// line would then be absent here.
TEST_F(DoctorTest, EveryProgramRunsReadOnlyWithinThirtySeconds) {
  Report();
  const auto lines = machine_.executor->Lines();
  for (const char* expected : {kListing, kContexts, "docker ps", "docker version --format {{.Client.Version}}",
                               "kubectl version --client", "k3d version", "helm version", "git --version",
                               "mkcert -version", "telepresence version", "jq --version", "skaffold version"}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
  }
  // Twelve expected lines were found and there are twelve in all, so nothing else was run and
  // nothing ran twice. In particular "docker ps" runs once, although both the docker tool and the
  // daemon check draw on its result.
  EXPECT_EQ(lines.size(), 12U);
  for (const auto& call : machine_.executor->Calls()) {
    EXPECT_TRUE(call.ReadOnly) << call.Command;
    // Measured against a background context, which carries no deadline of its own, so the thirty
    // seconds must come from the call itself.
    EXPECT_EQ(shared::exec::TimeLimitOf(shared::Context::Background(), call), shared::Duration(30s)) << call.Command;
  }
}

// One way for a tool to be unusable, with the single problem it must lead to. The field order
// matters, since the cases below fill it by position: name, programs taken off PATH, scripted
// replies, platform, readiness, problem, fix, then the two flags that are mostly left at their
// defaults.
struct ToolCase {
  std::string name;
  std::set<std::string> off_path;
  std::vector<std::pair<std::string, FakeReply>> replies;
  Platform platform = Platform::kLinux;
  bool ready = false;
  std::string problem;
  std::string fix;
  bool homebrew = false;
  bool interactive = true;  // bootstrap would run with its questions
};

class ToolProblemTest : public DoctorTest, public ::testing::WithParamInterface<ToolCase> {};

TEST_P(ToolProblemTest, NamesTheProblemAndItsFix) {
  const ToolCase& c = GetParam();
  for (const std::string& program : c.off_path) machine_.on_path.erase(program);
  // Scripted before Report() adds the healthy answers, so the case wins: in k3d_failing_its_probe
  // the exit code 1 for "k3d version" is found before the rule that answers v5.7.4.
  for (const auto& [prefix, reply] : c.replies) machine_.executor->On(prefix, reply);
  machine_.platform = c.platform;
  if (c.homebrew) machine_.on_path.insert("brew");
  machine_.interactive = c.interactive;
  const DoctorReport report = Report();
  EXPECT_EQ(report.Ready(), c.ready);
  // Fatal, because the lines below index the first problem. It also proves that one broken tool is
  // reported once, even where several checks notice it, as with a stopped Docker.
  ASSERT_EQ(report.Problems.size(), 1U);
  EXPECT_EQ(report.Problems[0].What, c.problem);
  EXPECT_EQ(report.Problems[0].Fix, c.fix);
  // With a single problem, readiness and blocking are opposites: skaffold_missing is ready and its
  // problem does not block, while kubectl_missing is not ready and its problem does.
  EXPECT_EQ(report.Problems[0].BlocksBootstrap, !c.ready);
}

// Several cases differ in one input to show what decides. A missing mkcert blocks an interactive
// run but not an unattended one, while a hanging helm blocks even unattended. Homebrew changes the
// fix for kubectl on Linux, but the one for docker only on macOS. docker_stopped_macos has an
// empty stderr, so the exit code alone tells that Docker is not running. The case names become
// part of the gtest names and must differ from each other.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolProblemTest,
    ::testing::Values(
        ToolCase{"docker_stopped", {}, {{"docker ps", {1, "", "Cannot connect to the Docker daemon"}}},
                 Platform::kLinux, false, "Docker is installed but not running (needed by: cluster)",
                 "Start it: sudo systemctl start docker or systemctl --user start docker-desktop"},
        ToolCase{"docker_stopped_macos", {}, {{"docker ps", {1, "", ""}}}, Platform::kMacOS, false,
                 "Docker is installed but not running (needed by: cluster)", "Start it: open -a Docker"},
        ToolCase{"kubectl_missing", {"kubectl"}, {}, Platform::kLinux, false,
                 "kubectl is not installed (needed by: cluster)",
                 "kubectl: Download from https://kubernetes.io/docs/tasks/tools/install-kubectl-linux/"},
        ToolCase{"kubectl_missing_with_homebrew", {"kubectl"}, {}, Platform::kLinux, false,
                 "kubectl is not installed (needed by: cluster)", "brew install kubectl", true},
        // Docker Desktop's cask is for macOS only.
        ToolCase{"docker_missing_with_homebrew_on_linux", {"docker"}, {}, Platform::kLinux, false,
                 "docker is not installed (needed by: cluster)",
                 "Docker: Install Docker Engine or Docker Desktop from https://docs.docker.com/engine/install/", true},
        ToolCase{"docker_missing_with_homebrew_on_macos", {"docker"}, {}, Platform::kMacOS, false,
                 "docker is not installed (needed by: cluster)", "brew install --cask docker", true},
        ToolCase{"k3d_failing_its_probe", {}, {{"k3d version", {1, "", "boom"}}}, Platform::kLinux, false,
                 "k3d is on PATH but 'k3d version' fails (needed by: cluster)",
                 "k3d: Download from https://github.com/k3d-io/k3d/releases or follow https://k3d.io/v5.4.6/#installation"},
        ToolCase{"mkcert_missing", {"mkcert"}, {}, Platform::kLinux, false,
                 "mkcert is not installed (needed by: chart)",
                 "Certificates: Please install mkcert manually from https://github.com/FiloSottile/mkcert and run "
                 "'mkcert localhost 127.0.0.1'"},
        // Without a terminal bootstrap runs --non-interactive, which makes no certificates.
        ToolCase{"mkcert_missing_unattended", {"mkcert"}, {}, Platform::kLinux, true,
                 "mkcert is not installed (needed by: chart)",
                 "Certificates: Please install mkcert manually from https://github.com/FiloSottile/mkcert and run "
                 "'mkcert localhost 127.0.0.1'",
                 false, false},
        // A probe that said nothing is no evidence of a missing tool or a stopped daemon.
        ToolCase{"docker_hangs", {}, {{"docker ps", {.hangs = true}}}, Platform::kLinux, false,
                 "docker ps did not answer within 30s (needed by: cluster)",
                 "Find out why 'docker ps' hangs: run it yourself"},
        ToolCase{"helm_hangs_unattended", {}, {{"helm version", {.hangs = true}}}, Platform::kLinux, false,
                 "helm version did not answer within 30s (needed by: chart)",
                 "Find out why 'helm version' hangs: run it yourself", false, false},
        ToolCase{"docker_cannot_start", {},
                 {{"docker ps", {.not_started = "fork/exec /usr/bin/docker: no such file or directory"}}},
                 Platform::kLinux, false,
                 "docker cannot be run: fork/exec /usr/bin/docker: no such file or directory (needed by: cluster)",
                 "Reinstall it: Docker: Install Docker Engine or Docker Desktop from "
                 "https://docs.docker.com/engine/install/"},
        // Only the dev commands need it: bootstrap can still run.
        ToolCase{"skaffold_missing", {"skaffold"}, {}, Platform::kLinux, true,
                 "skaffold is not installed (needed by: dev)",
                 "Run 'brew install skaffold' or download from https://skaffold.dev/docs/install/#standalone-binary"}),
    testing::NameFrom(&ToolCase::name));

TEST_F(DoctorTest, HomebrewOnPathIsUsedOnlyForTheFix) {
  machine_.on_path.erase("kubectl");
  machine_.on_path.insert("brew");
  const DoctorReport report = Report();
  EXPECT_EQ(report.Problems.at(0).Fix, "brew install kubectl");
  // rfind with position 0 looks at the start of the line only: it returns 0 for a command that
  // begins with brew and npos otherwise. Doctor may suggest Homebrew but must not run it.
  for (const std::string& line : machine_.executor->Lines()) EXPECT_NE(line.rfind("brew", 0), 0U) << line;
}

// A failing "docker ps" leaves "docker version" working, so the version is still known although
// the tool is not usable. The first group needs docker and cannot run; the second one does not
// need it and stays runnable.
TEST_F(DoctorTest, DockerStoppedShowsInTheToolTheGroupAndTheDaemonCheck) {
  machine_.executor->On("docker ps", {1, "", "Cannot connect"});
  const DoctorReport report = Report();
  EXPECT_EQ(Tool(report, "docker").State, ToolState::kNotRunning);
  EXPECT_EQ(Tool(report, "docker").Version, "27.3.1");
  EXPECT_EQ(Check(report, "Docker daemon").Status, CheckStatus::kProblem);
  EXPECT_FALSE(report.Groups.at(0).CanRun);
  EXPECT_EQ(report.Groups.at(0).Missing, (std::vector<std::string>{"docker"}));
  EXPECT_TRUE(report.Groups.at(1).CanRun);
}

// With git alone on PATH, one command is run in all. The checks that depend on docker, kubectl or
// k3d are skipped instead of reported as problems of their own, and the version of a missing tool
// stays empty.
TEST_F(DoctorTest, MissingToolsAreNeverRun) {
  machine_.on_path = {"git"};
  const DoctorReport report = Report();
  EXPECT_EQ(machine_.executor->Lines(), (std::vector<std::string>{"git --version"}));
  EXPECT_EQ(Check(report, "Docker daemon").Status, CheckStatus::kSkipped);
  EXPECT_EQ(Check(report, "Kube contexts").Status, CheckStatus::kSkipped);
  EXPECT_EQ(Tool(report, "kubectl").Version, "");
  EXPECT_FALSE(report.Ready());
}

TEST_F(DoctorTest, ShortMemoryIsAWarningThatDoesNotBlock) {
  memory_ = 8 * kGiB;
  const DoctorReport report = Report();
  EXPECT_TRUE(report.Ready());
  // 8 GiB is 8 * 1024 = 8192 MB, below the 15360 MB (15 GiB) that the warning recommends. The
  // default of 32 GiB is 32768 MB and gives no warning.
  EXPECT_EQ(report.MemoryMB, 8192);
  EXPECT_EQ(Check(report, "Memory").Status, CheckStatus::kWarning);
  ASSERT_EQ(report.Problems.size(), 1U);
  EXPECT_EQ(report.Problems[0].What,
            "Memory: 8192 MB available, 15360 MB recommended; the charts may not deploy successfully");
  EXPECT_EQ(report.Problems[0].Fix, "Consider adding more RAM or increasing virtual memory");
}

// A cluster holding 6550 (API) and 80/443 (load balancer).
constexpr const char* kListingWithPorts = R"([{"name": "dev", "nodes": [
  {"name": "k3d-dev-server-0", "role": "server", "runtimeLabels": {"k3d.server.api.port": "6550"}},
  {"name": "k3d-dev-serverlb", "role": "loadbalancer", "portMappings": {
     "80/tcp": [{"HostIp": "0.0.0.0", "HostPort": "80"}], "443/tcp": [{"HostIp": "0.0.0.0", "HostPort": "443"}]}}]}])";

// ports holds the expected choices in report order: API, HTTP, HTTPS. listing is the answer to the
// k3d cluster listing, so ports can be lost in two ways: to a socket in taken or to a cluster in
// the listing.
struct PortCase {
  std::string name;
  std::string listing;
  std::set<int> taken;
  std::vector<int> ports;
  std::string detail;
};

class PortCheckTest : public DoctorTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(PortCheckTest, ChoosesWhatClusterCreationWould) {
  const PortCase& c = GetParam();
  machine_.executor->On(kListing, {0, c.listing, ""});
  // The cluster in kListingWithPorts is called dev, so its context k3d-dev is listed here to keep
  // the kube context check from adding a problem that has nothing to do with ports.
  machine_.executor->On(kContexts, {0, "k3d-dev\n", ""});
  taken_ = c.taken;
  const DoctorReport report = Report();
  std::vector<int> ports;
  for (const PortChoice& choice : report.Ports) ports.push_back(choice.Port);
  EXPECT_EQ(ports, c.ports);
  EXPECT_EQ(Check(report, "Host ports").Detail, c.detail);
  // Moving to another port is reported in the detail but does not stand in the way of bootstrap.
  EXPECT_TRUE(report.Ready());
}

// In taken_on_the_machine the API keeps 6550, HTTP moves from 80 to 8080, and HTTPS moves from 443
// past the taken 8443 to 8444. In claimed_by_a_cluster no socket is taken, but the listing claims
// all three first choices: 6550 through the server's label, 80 and 443 through the load balancer's
// mappings. The choices are then 6551, 8080 and 8443.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortCheckTest,
    ::testing::Values(PortCase{"all_free", "[]", {}, {6550, 80, 443}, "API 6550, HTTP 80, HTTPS 443"},
                      PortCase{"taken_on_the_machine", "[]", {80, 443, 8443}, {6550, 8080, 8444},
                               "API 6550, HTTP 8080 (80 is not free), HTTPS 8444 (443 is not free)"},
                      // A stopped cluster holds no socket but wants its ports back.
                      PortCase{"claimed_by_a_cluster", kListingWithPorts, {}, {6551, 8080, 8443},
                               "API 6551 (6550 is not free), HTTP 8080 (80 is not free), HTTPS 8443 (443 is not free)"}),
    testing::NameFrom(&PortCase::name));

TEST_F(DoctorTest, NoFreePortBlocksBootstrap) {
  // Both ends are included, so 1001 ports are taken. 80 and 443 remain free, yet the report must
  // hold no ports: without an API port there is no partial choice.
  for (int port = 6550; port <= 7550; ++port) taken_.insert(port);
  const DoctorReport report = Report();
  EXPECT_FALSE(report.Ready());
  EXPECT_TRUE(report.Ports.empty());
  EXPECT_EQ(Check(report, "Host ports").Status, CheckStatus::kProblem);
  ASSERT_EQ(report.Problems.size(), 1U);
  EXPECT_EQ(report.Problems[0].Fix, "Free port 6550 or 6551 (see what holds it: lsof -i :6550)");
}

// in_kubeconfig has one entry per cluster in the report: true or false when the contexts could be
// read, nullopt when they could not. problems counts just the missing contexts, not what else the
// case sets off.
struct ContextCase {
  std::string name;
  std::set<std::string> off_path;
  FakeReply listing;
  FakeReply contexts;
  CheckStatus status;
  std::vector<std::optional<bool>> in_kubeconfig;  // per listed cluster
  std::size_t problems;
};

class KubeContextTest : public DoctorTest, public ::testing::WithParamInterface<ContextCase> {};

TEST_P(KubeContextTest, ComparesTheListingWithTheKubeconfig) {
  const ContextCase& c = GetParam();
  for (const std::string& program : c.off_path) machine_.on_path.erase(program);
  machine_.executor->On(kListing, c.listing);
  machine_.executor->On(kContexts, c.contexts);
  const DoctorReport report = Report();
  EXPECT_EQ(Check(report, "Kube contexts").Status, c.status);
  std::vector<std::optional<bool>> known;
  for (const ClusterFinding& cluster : report.Clusters) known.push_back(cluster.InKubeconfig);
  EXPECT_EQ(known, c.in_kubeconfig);
  // Counted by the wording of the fix, because some cases bring other problems too:
  // kubectl_missing also reports the tool itself. The total number of problems would mix them up.
  const auto context_problems = std::count_if(report.Problems.begin(), report.Problems.end(), [](const Problem& p) {
    return p.Fix.starts_with("k3d kubeconfig merge");
  });
  EXPECT_EQ(static_cast<std::size_t>(context_problems), c.problems);
}

// dev comes before demo, and the expected in_kubeconfig values follow that order.
constexpr const char* kTwoClusters = R"([{"name": "dev"}, {"name": "demo"}])";

// all_known lists the contexts in the opposite order to the clusters, so they must be matched by
// name. In one_absent, k3d-dev is found and k3d-demo is not, which gives {true, false};
// k3d-dev-old must not pass for a match and, having no cluster, adds nothing. When the listing
// fails or does not parse, there are no clusters to compare and the check is skipped. In
// unusable_name, "--all" is dropped and the one remaining entry is dev's.
INSTANTIATE_TEST_SUITE_P(
    Cases, KubeContextTest,
    ::testing::Values(
        ContextCase{"all_known", {}, {0, kTwoClusters, ""}, {0, "k3d-demo\nk3d-dev\n", ""}, CheckStatus::kOk,
                    {true, true}, 0},
        ContextCase{"one_absent", {}, {0, kTwoClusters, ""}, {0, "k3d-dev\nk3d-dev-old\n", ""},
                    CheckStatus::kWarning, {true, false}, 1},
        ContextCase{"no_clusters", {}, {0, "[]", ""}, {0, "", ""}, CheckStatus::kOk, {}, 0},
        ContextCase{"kubeconfig_unreadable", {}, {0, kTwoClusters, ""}, {1, "", "error: bad kubeconfig"},
                    CheckStatus::kWarning, {std::nullopt, std::nullopt}, 0},
        ContextCase{"kubectl_missing", {"kubectl"}, {0, kTwoClusters, ""}, {}, CheckStatus::kSkipped,
                    {std::nullopt, std::nullopt}, 0},
        ContextCase{"listing_fails", {}, {1, "", "Cannot connect to the Docker daemon"}, {0, "", ""},
                    CheckStatus::kSkipped, {}, 0},
        ContextCase{"listing_unreadable", {}, {0, "{", ""}, {0, "", ""}, CheckStatus::kSkipped, {}, 0},
        // A name that could not go into an argument list is left out.
        ContextCase{"unusable_name", {}, {0, R"([{"name": "--all"}, {"name": "dev"}])", ""}, {0, "k3d-dev\n", ""},
                    CheckStatus::kOk, {true}, 0}),
    testing::NameFrom(&ContextCase::name));

// The contexts command has no rule here, so k3d-demo is not among the contexts. The problem names
// the context with its k3d- prefix, while the command in the fix takes the bare cluster name.
TEST_F(DoctorTest, TheMissingContextsFixNamesTheCluster) {
  machine_.executor->On(kListing, {0, R"([{"name": "demo"}])", ""});
  const DoctorReport report = Report();
  ASSERT_EQ(report.Problems.size(), 1U);
  EXPECT_EQ(report.Problems[0].What, "Cluster demo: its kube context k3d-demo is not in the kubeconfig");
  EXPECT_EQ(report.Problems[0].Fix, "k3d kubeconfig merge demo --kubeconfig-merge-default");
  EXPECT_FALSE(report.Problems[0].BlocksBootstrap);
}

// Stands apart from the fixture because the log directory changes with each case. Every path lies
// inside one temporary directory, so the end of the test can look for traces of all the runs
// together.
TEST(RunLogCheck, JudgesTheDirectoryWithoutWritingIntoIt) {
  namespace fs = std::filesystem;
  testing::TempDir dir;
  fs::create_directory(dir / "own");
  fs::create_directory(dir / "target");
  // The link leads to a good directory and must be refused all the same: it is the path itself
  // that is judged, not what it points to.
  fs::create_symlink(dir / "target", dir / "link");
  { std::ofstream(dir / "file") << "x"; }
  struct Case {
    std::string name;
    bool usable;
    // Empty means that the fix is not compared, as for "file", where only the warning and the
    // presence of the finding are checked.
    std::string fix;  // the finding's, where there is one
  };
  const std::string absent = (dir / "absent").string();
  const std::string no_tmp = (dir / "no-tmp").string();
  // In no-tmp/logs the parent is missing as well, and the fix creates the parent, no-tmp, rather
  // than the log directory itself. The paths are compared with their single quotes, as they appear
  // in the command.
  for (const Case& c : {Case{"own", true, ""}, Case{"absent", false, "mkdir -p -m 0700 '" + absent + "'"},
                        Case{"no-tmp/logs", false, "mkdir -p -m 0700 '" + no_tmp + "'"},
                        Case{"link", false, "Set TMPDIR to a directory of your own: the log goes to "
                                            "$TMPDIR/nimbrel-deployment-logs"},
                        Case{"file", false, ""}}) {
    SCOPED_TRACE(c.name);
    testing::ToolMachine machine;
    DoctorOptions options;
    options.env.tools = machine.Env();
    options.port_probe = std::make_shared<TakenPorts>(std::set<int>{});
    options.log_dir = (dir / c.name).string();
    auto report = RunDoctor(options);
    ASSERT_TRUE(report);
    EXPECT_EQ(Check(*report, "Run log").Status, c.usable ? CheckStatus::kOk : CheckStatus::kWarning);
    // The machine is not set up to be healthy, so other problems may stand in the list. The log's
    // finding is picked out by its wording, which has two forms.
    const auto finding = std::find_if(report->Problems.begin(), report->Problems.end(), [](const Problem& p) {
      return p.What.find("does not exist") != std::string::npos || p.What.starts_with("Runs cannot keep a log");
    });
    EXPECT_EQ(finding != report->Problems.end(), !c.usable);
    if (!c.fix.empty() && finding != report->Problems.end()) {
      EXPECT_EQ(finding->Fix, c.fix);
      EXPECT_FALSE(finding->BlocksBootstrap);
    }
  }
  // Nothing was made or written.
  EXPECT_FALSE(fs::exists(dir / "absent"));
  EXPECT_FALSE(fs::exists(dir / "no-tmp"));
  EXPECT_TRUE(fs::is_empty(dir / "own"));
  // A file written through the link would land here, so an empty target shows that the refused
  // path was not tried out.
  EXPECT_TRUE(fs::is_empty(dir / "target"));
}

// Git has no daemon: only its run says whether it works at all.
TEST_F(DoctorTest, AGitThatCannotStartIsNotUsable) {
  machine_.executor->On("git --version", {.not_started = "fork/exec /usr/bin/git: no such file or directory"});
  const DoctorReport report = Report();
  // git is still on PATH, so this is a different state from a missing tool, and the reason from
  // the failed start is passed on word for word.
  EXPECT_EQ(Tool(report, "git").State, ToolState::kCannotRun);
  EXPECT_EQ(Tool(report, "git").Reason, "fork/exec /usr/bin/git: no such file or directory");
  EXPECT_EQ(Tool(report, "git").Version, "");
  EXPECT_FALSE(report.Ready());
  ASSERT_EQ(report.Problems.size(), 1U);
  EXPECT_EQ(report.Problems[0].What,
            "git cannot be run: fork/exec /usr/bin/git: no such file or directory (needed by: chart)");
  const auto document = nlohmann::json::parse(DoctorDocument(report));
  // Index 3 is git, by the order of tools that the healthy test fixes. The document spells states
  // out as text.
  EXPECT_EQ(document["tools"][3]["state"], "cannot run");
  EXPECT_EQ(document["tools"][3]["reason"], "fork/exec /usr/bin/git: no such file or directory");
}

// One silent "docker ps" feeds both the tool and the daemon check, which must give the same
// reason.
TEST_F(DoctorTest, AHungDockerIsNamedInTheToolTheDaemonCheckAndTheDocument) {
  machine_.executor->On("docker ps", {.hangs = true});
  const DoctorReport report = Report();
  EXPECT_EQ(Tool(report, "docker").State, ToolState::kNoAnswer);
  const CheckFinding& daemon = Check(report, "Docker daemon");
  EXPECT_EQ(daemon.Status, CheckStatus::kProblem);
  EXPECT_EQ(daemon.Detail, "docker ps did not answer within 30s");
  const auto document = nlohmann::json::parse(DoctorDocument(report));
  EXPECT_EQ(document["tools"][0]["state"], "no answer");
  EXPECT_EQ(document["tools"][0]["reason"], "docker ps did not answer within 30s");
  // kubectl answered, so it has no reason; the document writes null for that rather than an empty
  // string.
  EXPECT_TRUE(document["tools"][1]["reason"].is_null());
  EXPECT_EQ(document["bootstrap_mode"], "interactive");
}

// Bootstrap uses its cluster as it is when it exists: no port search then.
TEST_F(DoctorTest, NoFreePortDoesNotBlockWhenBootstrapsClusterExists) {
  for (int port = 6550; port <= 7550; ++port) taken_.insert(port);
  // Takes the same ports as NoFreePortBlocksBootstrap; the cluster in the listing is what turns
  // the problem into a warning. The name counts: the document test below lists a cluster called
  // dev, and there the lack of a port still blocks.
  machine_.executor->On(kListing, {0, R"([{"name": "nimbrel-dev"}])", ""});
  // Keeps the cluster's context known, so the single problem expected below is the one about
  // ports.
  machine_.executor->On(kContexts, {0, "k3d-nimbrel-dev\n", ""});
  const DoctorReport report = Report();
  EXPECT_TRUE(report.Ready());
  EXPECT_EQ(Check(report, "Host ports").Status, CheckStatus::kWarning);
  ASSERT_EQ(report.Problems.size(), 1U);
  EXPECT_FALSE(report.Problems[0].BlocksBootstrap);
}

// kubectl says what is wrong with the file; that is what the user needs,
// whether or not k3d can list clusters.
TEST_F(DoctorTest, AnUnreadableKubeconfigIsReportedWithKubectlsReason) {
  constexpr const char* kReason =
      R"(error: error loading config file "/home/u/.kube/config": yaml: line 3: mapping values are not allowed)";
  // The order of the passes matters: k3d is erased from PATH in the second and is not put back, so
  // the pass that needs it has to come first.
  for (const bool k3d_installed : {true, false}) {
    SCOPED_TRACE(k3d_installed ? "k3d installed" : "k3d missing");
    // A fresh executor drops the rules that the test and Report() added in the pass before, so
    // each pass starts from its own script.
    machine_.executor = std::make_shared<testing::FakeExecutor>();
    if (!k3d_installed) machine_.on_path.erase("k3d");
    // The reply ends in a line break, as a real error output would, but the expected texts below
    // do not: it has to be trimmed before the reason is put into a message.
    machine_.executor->On(kContexts, {1, "", std::string(kReason) + "\n"});
    const DoctorReport report = Report();
    const auto found = std::find_if(report.Problems.begin(), report.Problems.end(),
                                    [](const Problem& p) { return p.What.starts_with("kubectl cannot read"); });
    ASSERT_NE(found, report.Problems.end());
    EXPECT_EQ(found->What, std::string("kubectl cannot read the kubeconfig: ") + kReason);
    EXPECT_FALSE(found->BlocksBootstrap);
    // Without k3d there are no clusters to compare, so the text of that check is left open; the
    // problem itself must appear in both passes.
    if (k3d_installed) {
      EXPECT_EQ(Check(report, "Kube contexts").Detail, std::string("the kubeconfig cannot be read: ") + kReason);
    }
  }
}

TEST_F(DoctorTest, AnInterruptedCheckSaysNothing) {
  auto [ctx, cancel] = shared::WithCancel(shared::Context::Background());
  cancel();
  ctx_ = ctx;
  // Calls Run directly, since Report would count the expected error as a test failure. An
  // interruption must come back as an error, not as a report full of tools that seem not to
  // answer.
  auto report = Run();
  ASSERT_FALSE(report);
  EXPECT_TRUE(shared::IsInterrupted(report.error()));
}

TEST(VersionIn, FindsTheVersionInAProgramsFirstLine) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"Client Version: v1.31.5", "v1.31.5"},
      {"k3d version v5.7.4", "v5.7.4"},
      {R"(version.BuildInfo{Version:"v3.16.3", GitCommit:"cfd07493"})", "v3.16.3"},
      {"git version 2.39.5", "2.39.5"},
      {"jq-1.6", "1.6"},
      {"OSS Client : v2.20.0", "v2.20.0"},
      {"v2.0.0-beta.1", "v2.0.0-beta.1"},
      {"27.3.1", "27.3.1"},
      {"development build", "development build"},
      {"", ""},
  };
  for (const auto& [line, version] : cases) EXPECT_EQ(VersionIn(line), version) << line;
}

TEST_F(DoctorTest, DocumentHoldsTheReportAndNullsForWhatIsUnknown) {
  machine_.on_path.erase("kubectl");
  machine_.executor->On(kListing, {0, R"([{"name": "dev"}])", ""});
  for (int port = 6550; port <= 7550; ++port) taken_.insert(port);
  const auto document = nlohmann::json::parse(DoctorDocument(Report()));
  EXPECT_EQ(document["ready"], false);
  EXPECT_TRUE(document["ports"].is_null());
  EXPECT_TRUE(document["clusters"][0]["in_kubeconfig"].is_null());
  // In the report the version of a missing tool is an empty string; the document turns it into
  // null, so a reader can tell unknown from known.
  EXPECT_TRUE(document["tools"][1]["version"].is_null());
  EXPECT_EQ(document["tools"][1]["state"], "missing");
  EXPECT_EQ(document["groups"][0]["missing"], nlohmann::json::array({"kubectl"}));
  // The two are the missing kubectl and the lack of a free API port. The contexts that could not
  // be read follow from the first and must not add a third.
  EXPECT_EQ(document["problems"].size(), 2U);
  for (const auto& problem : document["problems"]) EXPECT_EQ(problem["blocks_bootstrap"], true);
}

// --kube-context: the context must exist and answer; k3d and Docker are no
// business of a run on it, nor mkcert of a remote one.
constexpr const char* kView = R"({"clusters": [{"name": "s", "cluster": {"server": "https://staging.example:6443"}}],
  "contexts": [{"name": "staging", "context": {"cluster": "s"}}]})";

TEST_F(DoctorTest, AChosenContextThatAnswersIsReadyWithoutK3dOrDocker) {
  kube_context_ = "staging";
  machine_.on_path = {"kubectl", "git", "helm"};
  // The server address is found in two steps: the context staging names the cluster s, and s holds
  // the server that appears in the detail below.
  machine_.executor->On("kubectl config view -o json", {0, kView, ""});
  // Must come before Report(), like the other scripted answers, for the permission and cluster
  // memory rows to have something to judge.
  testing::AnswerPreflight(*machine_.executor, "staging");
  const DoctorReport report = Report();
  EXPECT_TRUE(report.Ready());
  const CheckFinding& check = Check(report, "Kube context");
  EXPECT_EQ(check.Status, CheckStatus::kOk);
  EXPECT_EQ(check.Detail, "staging (remote, https://staging.example:6443): answers, Kubernetes v1.31.4, 1 nodes");
  // The installation's preflight, row by row; the nodes' memory, not this machine's.
  EXPECT_EQ(Check(report, "Permissions").Status, CheckStatus::kOk);
  EXPECT_EQ(Check(report, "Cluster memory").Status, CheckStatus::kOk);
  EXPECT_TRUE(std::none_of(report.Checks.begin(), report.Checks.end(),
                           [](const CheckFinding& c) { return c.Name == "Memory"; }));
  // Searches the whole line, not just its start, so a mention of these programs in an argument
  // would fail too.
  for (const auto& line : machine_.executor->Lines()) {
    EXPECT_EQ(line.find("k3d"), std::string::npos) << line;
    EXPECT_EQ(line.find("docker"), std::string::npos) << line;
    EXPECT_EQ(line.find("mkcert"), std::string::npos) << line;
  }
  // docker is not listed as missing but left out altogether, so it cannot add a problem to a run
  // that does not need it.
  for (const auto& tool : report.Tools) EXPECT_NE(tool.Name, "docker");
}

TEST_F(DoctorTest, AChosenContextThatIsMissingOrSilentBlocksBootstrap) {
  struct Case {
    std::string context;
    FakeReply version;
    std::string detail;
  };
  // prod is not in kView, so its version reply is left empty: the lookup fails before the server
  // matters. staging is in kView, but its API server refuses the connection.
  const Case cases[] = {
      {"prod", {}, R"(kube context "prod" not found in the kubeconfig; it has: staging)"},
      {"staging", {1, "", "The connection to the server staging.example:6443 was refused"},
       "the API server https://staging.example:6443 does not answer"},
  };
  for (const auto& c : cases) {
    // The first matching rule wins, so on the old machine the empty version reply scripted for
    // prod would also answer for staging and hide the refusal. The new machine needs its PATH set
    // again.
    machine_ = testing::ToolMachine();
    machine_.on_path = {"kubectl", "git", "helm"};
    kube_context_ = c.context;
    machine_.executor->On("kubectl config view -o json", {0, kView, ""});
    machine_.executor->On("kubectl version -o json --context staging", c.version);
    const DoctorReport report = Report();
    EXPECT_FALSE(report.Ready()) << c.context;
    const CheckFinding& check = Check(report, "Kube context");
    EXPECT_EQ(check.Status, CheckStatus::kProblem) << c.context;
    // Looks for a part of the detail, so text around it, such as the reason for the refusal, does
    // not matter.
    EXPECT_NE(check.Detail.find(c.detail), std::string::npos) << check.Detail;
  }
}

}  // namespace
}  // namespace nimbrel::doctor
