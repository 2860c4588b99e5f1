// The preflight through its public entry point, the cluster answering
// through the fake executor.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "kube/cluster_facts.h"
#include "kube/preflight.h"
#include "shared/error/ending.h"
#include "support/fake_executor.h"
#include "support/param_names.h"

namespace nimbrel::kube {
namespace {

using testing::FakeExecutor;
using testing::FakeReply;

// Runs Preflight and ReadClusterFacts against a FakeExecutor that answers kubectl command lines
// with canned text, then checks what they return. The preflight fixture starts from answers
// describing a healthy cluster; a test changes those strings, the denied set or the options and
// then calls Run(), which registers them and starts the preflight, so changes must come first.
// Findings about the cluster land in the report as check states, which RequirePassed turns into a
// single refusal. A time limit or an interruption comes back as an error in place of a report.
constexpr std::uint64_t kMB = 1048576;
constexpr const char* kVersion = "kubectl version -o json --context team";
constexpr const char* kNodes = "kubectl get nodes -o json --context team";
constexpr const char* kStorage = "kubectl get storageclasses -o json --context team";
constexpr const char* kIngress = "kubectl get ingressclasses -o json --context team";
// Used as a prefix, trailing space included: the fake matches it against the access questions, and
// one test strips it from the recorded lines to leave just the question.
constexpr const char* kCanI = "kubectl auth can-i ";

// The client version stays at v1.33.0, inside the supported range, so a preflight that read it in
// place of the server's would let v1.24.9 through and fail the range tests.
std::string VersionJson(const std::string& git_version) {
  return fmt::format(
      R"({{"clientVersion":{{"gitVersion":"v1.33.0"}},"serverVersion":{{"major":"1","gitVersion":"{}"}}}})",
      git_version);
}

// Makes one list item per memory text. The text goes in as it is, so a test can plant one that
// does not parse. The nodes all share the name "n", which leaves position as the only thing that
// tells them apart, and an empty vector gives an empty items array.
std::string NodesJson(const std::vector<std::string>& memories) {
  std::string items;
  for (const auto& memory : memories) {
    if (!items.empty()) items += ",";
    items +=
        fmt::format(R"({{"metadata":{{"name":"n"}},"status":{{"allocatable":{{"cpu":"4","memory":"{}"}}}}}})", memory);
  }
  return R"({"kind":"List","items":[)" + items + "]}";
}

// Serves storage and ingress classes alike. Each pair is a class name and the annotation key to
// set to "true"; an empty key leaves the annotations object out, so {"fast", ""} becomes
// {"metadata":{"name":"fast"}}.
std::string ClassesJson(const std::vector<std::pair<std::string, std::string>>& classes) {
  std::string items;
  for (const auto& [name, annotation] : classes) {
    if (!items.empty()) items += ",";
    const std::string annotations =
        annotation.empty() ? "" : fmt::format(R"(,"annotations":{{"{}":"true"}})", annotation);
    items += fmt::format(R"({{"metadata":{{"name":"{}"{}}}}})", name, annotations);
  }
  // This text does not go through fmt, so its braces are single where the formatted pieces above
  // need them doubled.
  return R"({"items":[)" + items + "]}";
}

constexpr const char* kDefaultStorage = "storageclass.kubernetes.io/is-default-class";
constexpr const char* kDefaultIngress = "ingressclass.kubernetes.io/is-default-class";

// A cluster that passes, unless a test changes what it answers.
class PreflightTest : public ::testing::Test {
 protected:
  // The requirement of 15360 MiB is below the 16384 MiB of the two 8Gi nodes, so memory passes by
  // default. The empty last field means that the values ask for no ingress.
  PreflightOptions options{"team", "argocd", 15360 * kMB, std::nullopt};
  std::string version = VersionJson("v1.33.1+k3s1");
  std::string nodes = NodesJson({"8Gi", "8Gi"});
  std::string storage = ClassesJson({{"local-path", kDefaultStorage}});
  std::string ingress = ClassesJson({{"traefik", kDefaultIngress}});
  std::set<std::string> denied;  // "create namespaces", "create secrets -n argocd"

  // Copies the current answers into the executor and runs the preflight once. Tests that script a
  // reply of their own, such as a hanging kNodes, do so before calling this and rely on that
  // earlier reply winning over the default registered here for the same command.
  shared::Result<PreflightReport> Run() {
    exec.On(kVersion, {0, version, ""});
    exec.On(kNodes, {0, nodes, ""});
    exec.On(kStorage, {0, storage, ""});
    exec.On(kIngress, {0, ingress, ""});
    exec.OnCall(kCanI, [this](const shared::exec::ExecuteOptions& call) {
      // Args leaves out the program name: index 0 is "auth", 1 is "can-i", 2 the verb and 3 the
      // resource. A namespaced question becomes "create secrets -n argocd" and a cluster-wide one
      // "create namespaces", the spelling that denied must use.
      std::string asked = call.Args[2] + " " + call.Args[3];
      if (call.Args[4] == "-n") asked += " -n " + call.Args[5];
      EXPECT_TRUE(call.Args[4] == "-n" || call.Args[4] == "--all-namespaces") << asked;
      // kubectl reports a denial as "no" on stdout together with exit code 1. Both are given here,
      // because exit code 1 with only an error text counts as a failed query, not as a denial.
      return denied.count(asked) != 0 ? FakeReply{1, "no\n", ""} : FakeReply{0, "yes\n", ""};
    });
    return Preflight(shared::Context::Background(), exec, options);
  }

  // Finds a check by its exact name. A missing one throws, since gtest's ASSERT macros need a
  // function returning void; gtest reports the exception as a failure of that test. The reference
  // points into the report, which must outlive it.
  static const PreflightCheck& Check(const PreflightReport& report, const std::string& name) {
    const auto found = std::find_if(report.checks.begin(), report.checks.end(),
                                    [&](const PreflightCheck& check) { return check.name == name; });
    if (found == report.checks.end()) throw std::runtime_error("no check " + name);
    return *found;
  }

  FakeExecutor exec;
};

TEST_F(PreflightTest, HealthyClusterPassesWithEveryQueryReadOnlyUnderTheClusterLimit) {
  auto report = Run();
  ASSERT_TRUE(report) << report.error().message();
  EXPECT_TRUE(report->Passed());
  EXPECT_TRUE(RequirePassed(*report));
  EXPECT_EQ(report->facts.server_version, "v1.33.1+k3s1");
  EXPECT_EQ(report->facts.node_count, 2);
  EXPECT_EQ(report->facts.allocatable_memory_bytes, 16384 * kMB);
  // Walks all recorded calls instead of a fixed list, so a query added to the preflight later is
  // held to the same rules.
  for (const auto& call : exec.Calls()) {
    EXPECT_TRUE(call.ReadOnly) << call.Args[0];
    EXPECT_EQ(call.Limit, shared::exec::TimeLimit::kCluster) << call.Args[0];
    // Never the kubeconfig's current context.
    ASSERT_GE(call.Args.size(), 2U);
    EXPECT_EQ(call.Args[call.Args.size() - 2], "--context");
    EXPECT_EQ(call.Args.back(), "team");
  }
  // No ingress asked for: no ingress class listing.
  const auto lines = exec.Lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(kIngress)), 0);
  EXPECT_EQ(Check(*report, "Ingress class").state, CheckState::kSkipped);
}

TEST_F(PreflightTest, EveryMissingPermissionListedAtOnce) {
  denied = {"create namespaces", "create clusterroles.rbac.authorization.k8s.io", "create secrets -n argocd",
            "create applications.argoproj.io -n argocd"};
  auto report = Run();
  ASSERT_TRUE(report) << report.error().message();
  EXPECT_FALSE(report->Passed());
  ASSERT_EQ(report->missing_permissions.size(), 4U);
  // The order is that of the preflight's own questions, not of the denied set, which would sort
  // "create applications..." first. An empty namespace_name stands for a cluster-wide permission.
  EXPECT_EQ(report->missing_permissions[2].resource, "secrets");
  EXPECT_EQ(report->missing_permissions[2].namespace_name, "argocd");
  EXPECT_EQ(report->missing_permissions[0].namespace_name, "");
  const auto refusal = RequirePassed(*report);
  ASSERT_FALSE(refusal);
  EXPECT_EQ(shared::EndingOf(refusal.error()), shared::Ending::kFailed);
  EXPECT_EQ(refusal.error().message(),
            "the cluster of kube context \"team\" is not ready for the installation:\n"
            "  - Permissions: cannot create namespaces (cluster-wide)\n"
            "  - Permissions: cannot create clusterroles.rbac.authorization.k8s.io (cluster-wide)\n"
            "  - Permissions: cannot create secrets in namespace \"argocd\"\n"
            "  - Permissions: cannot create applications.argoproj.io in namespace \"argocd\"");
}

TEST_F(PreflightTest, AsksEveryKindOfChangeTheInstallationMakes) {
  ASSERT_TRUE(Run());
  std::vector<std::string> asked;
  for (const auto& line : exec.Lines()) {
    // rfind with position 0 matches only at the start of the line, so it works as a starts-with
    // test.
    if (line.rfind(kCanI, 0) == 0) asked.push_back(line.substr(std::string(kCanI).size()));
  }
  for (const char* wanted :
       {"create namespaces --all-namespaces --context team",
        "create customresourcedefinitions.apiextensions.k8s.io --all-namespaces --context team",
        "create clusterroles.rbac.authorization.k8s.io --all-namespaces --context team",
        "create clusterrolebindings.rbac.authorization.k8s.io --all-namespaces --context team",
        "create deployments.apps -n argocd --context team", "create services -n argocd --context team",
        "create secrets -n argocd --context team", "create configmaps -n argocd --context team",
        "create applications.argoproj.io -n argocd --context team"}) {
    // Only a missing question fails here; the preflight may ask more than these without breaking
    // the test.
    EXPECT_NE(std::find(asked.begin(), asked.end(), wanted), asked.end()) << wanted;
  }
}

TEST_F(PreflightTest, AnAccessQueryThatFailsIsNoPermissionButStillAProblem) {
  // Exit code 1 without a "no" on stdout: the server did not answer the question. The permission
  // must not be listed as missing, yet the check cannot pass either, so it becomes a problem that
  // quotes the server's error.
  exec.On("kubectl auth can-i create secrets", {1, "", "error: You must be logged in to the server (Unauthorized)"});
  auto report = Run();
  ASSERT_TRUE(report) << report.error().message();
  EXPECT_TRUE(report->missing_permissions.empty());
  const auto& check = Check(*report, "Permissions");
  EXPECT_EQ(check.state, CheckState::kProblem);
  ASSERT_EQ(check.items.size(), 1U);
  EXPECT_NE(check.items[0].find("could not check create secrets"), std::string::npos);
  EXPECT_NE(check.items[0].find("Unauthorized"), std::string::npos);
}

struct ServerVersionCase {
  std::string git_version;
  CheckState state;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one PreflightTest already has.
class VersionRange : public PreflightTest, public ::testing::WithParamInterface<ServerVersionCase> {};

TEST_P(VersionRange, OutsideTheRangeRefusedNamingIt) {
  version = VersionJson(GetParam().git_version);
  auto report = Run();
  ASSERT_TRUE(report) << report.error().message();
  const auto& check = Check(*report, "Kubernetes version");
  EXPECT_EQ(check.state, GetParam().state) << check.detail;
  EXPECT_NE(check.detail.find("1.25 to 1.33"), std::string::npos) << check.detail;
  // The other answers stay healthy, so the version alone decides whether the report passes.
  EXPECT_EQ(report->Passed(), GetParam().state == CheckState::kOk);
}

// Both ends of the range are included, and neither the patch number nor a suffix matters:
// "v1.33.9-eks-1" counts as 1.33. A version that cannot be read is a problem, not a skipped check.
INSTANTIATE_TEST_SUITE_P(Servers, VersionRange,
                         ::testing::Values(ServerVersionCase{"v1.24.9", CheckState::kProblem},
                                           ServerVersionCase{"v1.25.0", CheckState::kOk},
                                           ServerVersionCase{"v1.33.9-eks-1", CheckState::kOk},
                                           ServerVersionCase{"v1.34.0", CheckState::kProblem},
                                           ServerVersionCase{"weird", CheckState::kProblem}));

struct MemoryCase {
  std::vector<std::string> nodes;
  CheckState state;
  std::uint64_t megabytes;
};

class ClusterMemory : public PreflightTest, public ::testing::WithParamInterface<MemoryCase> {};

TEST_P(ClusterMemory, SummedOverNodesAgainstTheRequirement) {
  nodes = NodesJson(GetParam().nodes);
  auto report = Run();
  ASSERT_TRUE(report) << report.error().message();
  const auto& check = Check(*report, "Cluster memory");
  EXPECT_EQ(check.state, GetParam().state) << check.detail;
  // The division drops the remainder: 8131296Ki is 7940.7 MiB and compares as 7940, and three
  // nodes of 4G make 12000000000 bytes, which compare as 11444.
  EXPECT_EQ(report->facts.allocatable_memory_bytes / kMB, GetParam().megabytes);
  // Short memory warns, as the local check does; it never refuses.
  EXPECT_TRUE(report->Passed());
}

// Two nodes of 7680Mi add up to exactly the required 15360 MiB and are enough, though neither
// would do alone. A cluster with no nodes sums to 0 and still only warns.
INSTANTIATE_TEST_SUITE_P(Nodes, ClusterMemory,
                         ::testing::Values(MemoryCase{{"16Gi"}, CheckState::kOk, 16384},
                                           MemoryCase{{"7680Mi", "7680Mi"}, CheckState::kOk, 15360},
                                           MemoryCase{{"8131296Ki"}, CheckState::kWarning, 7940},
                                           MemoryCase{{"4G", "4G", "4G"}, CheckState::kWarning, 11444},
                                           MemoryCase{{}, CheckState::kWarning, 0}));

TEST_F(PreflightTest, UnreadableNodeMemoryWarnsNamingTheNode) {
  nodes = NodesJson({"8Gi", "lots"});
  auto report = Run();
  ASSERT_TRUE(report) << report.error().message();
  const auto& check = Check(*report, "Cluster memory");
  EXPECT_EQ(check.state, CheckState::kWarning);
  // The node is named by its index in the list, counted from zero, so items[1] is the second one.
  EXPECT_NE(check.detail.find("items[1]: invalid memory quantity \"lots\""), std::string::npos) << check.detail;
}

// An empty class_name means that the values ask for an ingress without naming a class. The said
// text has to appear somewhere in the check's detail.
struct IngressCase {
  std::string name;
  std::string class_name;  // what the values name
  std::vector<std::pair<std::string, std::string>> classes;
  CheckState state;
  std::string said;
};

class IngressClass : public PreflightTest, public ::testing::WithParamInterface<IngressCase> {};

TEST_P(IngressClass, CheckedWhenTheValuesAskForAnIngress) {
  // The first and last fields are the paths of the values that enable the ingress and name its
  // class. The messages quote the first when no class exists and the last when the named class is
  // missing.
  options.ingress = config::IngressRequest{"deployment.oss.ingress.localhost.enabled", GetParam().class_name,
                                           "deployment.oss.ingress.localhost.className"};
  ingress = ClassesJson(GetParam().classes);
  auto report = Run();
  ASSERT_TRUE(report) << report.error().message();
  const auto& check = Check(*report, "Ingress class");
  EXPECT_EQ(check.state, GetParam().state) << check.detail;
  EXPECT_NE(check.detail.find(GetParam().said), std::string::npos) << check.detail;
}

// With no class named, one existing class is enough even if it is not marked as default. A named
// class has to exist itself; a default class of another name does not stand in for it.
INSTANTIATE_TEST_SUITE_P(
    Values, IngressClass,
    ::testing::Values(
        IngressCase{"any_class_will_do", "", {{"nginx", ""}}, CheckState::kOk, "nginx"},
        IngressCase{"none_at_all",
                    "",
                    {},
                    CheckState::kProblem,
                    "no ingress class, and the values ask for an ingress (deployment.oss.ingress.localhost.enabled)"},
        IngressCase{"the_named_one",
                    "nginx",
                    {{"traefik", kDefaultIngress}, {"nginx", ""}},
                    CheckState::kOk,
                    "\"nginx\" exists"},
        IngressCase{"named_one_missing",
                    "nginx",
                    {{"traefik", kDefaultIngress}},
                    CheckState::kProblem,
                    "no ingress class \"nginx\", which the values name (deployment.oss.ingress.localhost.className); "
                    "the cluster has: traefik (default)"}),
    testing::NameFrom(&IngressCase::name));

struct StorageCase {
  std::string name;
  std::vector<std::pair<std::string, std::string>> classes;
  CheckState state;
};

// Unlike the ingress check, this one needs no request in the options: it runs for each
// installation.
class StorageClass : public PreflightTest, public ::testing::WithParamInterface<StorageCase> {};

TEST_P(StorageClass, ADefaultOneIsNeeded) {
  storage = ClassesJson(GetParam().classes);
  auto report = Run();
  ASSERT_TRUE(report) << report.error().message();
  const auto& check = Check(*report, "Storage class");
  EXPECT_EQ(check.state, GetParam().state) << check.detail;
  if (GetParam().state == CheckState::kProblem) {
    EXPECT_NE(check.detail.find("no default storage class"), std::string::npos);
  }
}

// The older beta annotation marks a default just as the current one does. Having classes is not
// enough: "fast" and "slow" without a mark fail like an empty list.
INSTANTIATE_TEST_SUITE_P(Classes, StorageClass,
                         ::testing::Values(StorageCase{"default", {{"standard", kDefaultStorage}}, CheckState::kOk},
                                           StorageCase{"beta_annotation",
                                                       {{"gp2", "storageclass.beta.kubernetes.io/is-default-class"}},
                                                       CheckState::kOk},
                                           StorageCase{
                                               "none_default", {{"fast", ""}, {"slow", ""}}, CheckState::kProblem},
                                           StorageCase{"none_at_all", {}, CheckState::kProblem}),
                         testing::NameFrom(&StorageCase::name));

TEST_F(PreflightTest, EveryProblemListedInOneRefusal) {
  version = VersionJson("v1.22.0");
  denied = {"create configmaps -n argocd"};
  storage = ClassesJson({});
  // Without this request the ingress check would be skipped, and the empty class list below would
  // add no problem to the refusal.
  options.ingress =
      config::IngressRequest{"deployment.saas.ingress.gcp.enabled", "", "deployment.saas.ingress.gcp.className"};
  ingress = ClassesJson({});
  auto report = Run();
  ASSERT_TRUE(report) << report.error().message();
  const auto refusal = RequirePassed(*report);
  ASSERT_FALSE(refusal);
  const std::string& text = refusal.error().message();
  for (const char* part : {"Kubernetes version: v1.22.0 is outside the supported range 1.25 to 1.33",
                           "Permissions: cannot create configmaps in namespace \"argocd\"",
                           "Ingress class: no ingress class", "Storage class: no default storage class"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  }
}

TEST_F(PreflightTest, AServerThatRefusesIsOneProblemAndNothingElseIsGuessed) {
  // Run() still registers healthy nodes and storage classes, so the skipped states below show that
  // those answers are not used once the API is found unreachable.
  exec.On(kVersion,
          {1, R"({"clientVersion":{}})",
           "The connection to the server 10.0.0.7:6443 was refused - did you specify the right host or port?"});
  exec.On(kCanI, {1, "", "The connection to the server 10.0.0.7:6443 was refused"});
  auto report = Run();
  ASSERT_TRUE(report) << report.error().message();
  EXPECT_FALSE(report->Passed());
  const auto& api = Check(*report, "Kubernetes API");
  EXPECT_EQ(api.state, CheckState::kProblem);
  EXPECT_NE(api.detail.find("10.0.0.7:6443 was refused"), std::string::npos) << api.detail;
  for (const char* other : {"Kubernetes version", "Permissions", "Cluster memory", "Storage class"}) {
    EXPECT_EQ(Check(*report, other).state, CheckState::kSkipped) << other;
  }
  EXPECT_TRUE(report->missing_permissions.empty());
}

TEST_F(PreflightTest, ATimeLimitEndsThePreflightAsItsEndingNeverAsAProblem) {
  // A hang differs from a query that fails: it ends the whole preflight with an error, so there is
  // no report whose checks could be read.
  exec.On(kNodes, {.hangs = true});
  auto report = Run();
  ASSERT_FALSE(report);
  EXPECT_EQ(shared::EndingOf(report.error()), shared::Ending::kTimeLimit);
  EXPECT_NE(report.error().message().find("kubectl get nodes did not answer within"), std::string::npos)
      << report.error().message();
}

TEST_F(PreflightTest, AnInterruptionEndsThePreflightAsAnInterruption) {
  // The longer command line picks out a single access question, so the interruption comes in the
  // middle of the permission check, after the version has been read.
  exec.On("kubectl auth can-i create services", {.interrupted = true});
  auto report = Run();
  ASSERT_FALSE(report);
  EXPECT_EQ(shared::EndingOf(report.error()), shared::Ending::kInterrupted);
}

TEST_F(PreflightTest, NoContextNameIsRefusedBeforeAnythingRuns) {
  for (const char* name : {"", "bad\x1bname"}) {
    // The second name holds an escape character; the hex escape stops at the "n", which is no hex
    // digit. Both rounds share one executor, so the empty list of lines at the end covers them
    // together.
    options.kube_context = name;
    EXPECT_FALSE(Run());
  }
  EXPECT_TRUE(exec.Lines().empty());
}

TEST(ClusterFacts, VersionAndNodesReadTogether) {
  FakeExecutor exec;
  exec.On(kVersion, {0, VersionJson("v1.30.2-eks-1552ad0"), ""});
  // The node with "0" adds no memory but still counts as a node: 3Gi + 5Gi + 0 gives 8Gi over 3
  // nodes.
  exec.On(kNodes, {0, NodesJson({"3Gi", "5Gi", "0"}), ""});
  auto facts = ReadClusterFacts(shared::Context::Background(), exec, "team");
  ASSERT_TRUE(facts) << facts.error().message();
  EXPECT_EQ(facts->server_version, "v1.30.2-eks-1552ad0");
  EXPECT_EQ(facts->node_count, 3);
  EXPECT_EQ(facts->allocatable_memory_bytes, 8 * 1024 * kMB);
  // Comparing the whole list fixes the order, version before nodes, and rules out further queries.
  EXPECT_EQ(exec.Lines(), (std::vector<std::string>{kVersion, kNodes}));
}

TEST(ClusterFacts, AHungServerPassesUpItsTimeLimit) {
  FakeExecutor exec;
  // Only the version query is scripted, as its time limit is expected to end the read before the
  // nodes are asked for.
  exec.On(kVersion, {.hangs = true});
  auto facts = ReadClusterFacts(shared::Context::Background(), exec, "team");
  ASSERT_FALSE(facts);
  EXPECT_EQ(shared::EndingOf(facts.error()), shared::Ending::kTimeLimit);
  EXPECT_NE(facts.error().message().find("kube context \"team\" did not answer"), std::string::npos);
}

}  // namespace
}  // namespace nimbrel::kube
