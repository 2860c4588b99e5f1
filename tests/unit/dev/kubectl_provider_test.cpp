/*
 * Pins down the kubectl command lines the provider runs and how it reads their output, with a fake
 * executor in place of the program. A test sets rules that map the start of a command line to a
 * reply, calls the provider, then checks the result, the error text or the recorded calls. Much of
 * it concerns fallbacks: JSON that cannot be read leads to narrower jsonpath queries, and a
 * resource search moves from deployments to stateful sets to pods. Rules must be set before the
 * call they answer, the more specific prefix first.
 */
#include <gtest/gtest.h>

#include "dev/models/dev_errors.h"
#include "dev/providers/kubectl/provider.h"
#include "shared/error/outcome.h"
#include "support/fake_executor.h"
#include "support/output_capture.h"
#include "unit/dev/dev_test_support.h"

namespace nimbrel::dev::kubectl {
namespace {

using testing::FakeExecutor;
using testing::FakeReply;
using testing::Reply;
using Lines = std::vector<std::string>;

// Prints one line per item, namespace then name with a space between, which is the form the search
// table below feeds back.
constexpr const char* kSearch =
    "-o jsonpath={range .items[*]}{.metadata.namespace}{\" \"}{.metadata.name}{\"\\n\"}{end}";

ProviderOptions Verbose() {
  ProviderOptions options;
  options.Verbose = true;
  return options;
}
ProviderOptions ForCluster(std::string name) {
  ProviderOptions options;
  options.ClusterName = std::move(name);
  return options;
}

class ProviderTest : public ::testing::Test {
 protected:
  std::unique_ptr<Provider> Make(ProviderOptions options = {}) { return NewProvider(executor_, std::move(options)); }

  std::shared_ptr<FakeExecutor> executor_ = std::make_shared<FakeExecutor>();
  shared::Context ctx_ = shared::Context::Background();
  testing::OutputCapture capture_;
};

TEST_F(ProviderTest, UnreadableListFallsBackToOneQueryPerServiceAndSkipsFailures) {
  // Rules match by prefix: the jsonpath queries come before the json ones.
  executor_->On("kubectl get services -n apps -o jsonpath", Reply(0, "api broken web"));
  // Exit status 0 with text that is no JSON: the call worked, but its list is unusable, so the
  // names come from the jsonpath query instead.
  executor_->On("kubectl get services -n apps -o json", Reply(0, "<html>not json"));
  // The port has no name, so its number becomes the name: 80 gives "80".
  executor_->On("kubectl get service api -n apps -o json",
                Reply(0, R"({"metadata":{"name":"api"},"spec":{"type":"ClusterIP","ports":[{"port":80}]}})"));
  executor_->On("kubectl get service broken -n apps -o json", Reply(1, "", "Error from server (NotFound)"));
  executor_->On("kubectl get service web -n apps -o json", Reply(0, R"({"metadata":{"name":"web"}})"));

  auto services = Make(Verbose())->GetServices(ctx_, "apps");
  ASSERT_TRUE(services) << services.error().message();
  // broken is left out and the other two are kept; one failing service does not fail the list.
  ASSERT_EQ(services->size(), 2u);
  EXPECT_EQ((*services)[0].Name, "api");
  EXPECT_EQ((*services)[0].Ports[0].Name, "80");
  EXPECT_EQ((*services)[1].Name, "web");
  EXPECT_NE(capture_.text().find("Warning: Could not get details for service broken: service 'broken' not found "
                                 "in namespace 'apps': "),
            std::string::npos)
      << capture_.text();
}

TEST_F(ProviderTest, UnreadableServiceFallsBackToTypeAndFirstPort) {
  // port_output and port_exit are the reply to the first-port query; want holds at most one port.
  struct Case {
    std::string port_output;
    int port_exit;
    std::vector<ServicePort> want;
  };
  // A port needs exit status 0 and a whole number from 1 to 65535, once the white space around it
  // is cut. 2147483648 is one more than a 32-bit int holds, so it checks overflow; the last row
  // has a good number but a failed command. A bad port does not fail the service; it leaves the
  // port list empty.
  const std::vector<Case> cases{
      {" 8080\n", 0, {{"8080", 8080, "", "TCP"}}},
      {"", 0, {}},
      {"0", 0, {}},
      {"-5", 0, {}},
      {"80a", 0, {}},
      {"2147483648", 0, {}},
      {"65535", 0, {{"65535", 65535, "", "TCP"}}},
      {"70000", 0, {}},
      {"8080", 1, {}},
  };
  for (const Case& c : cases) {
    // New for each row, so that rules from earlier rows cannot answer.
    auto executor = std::make_shared<FakeExecutor>();
    executor->On("kubectl get service api -n ns -o jsonpath={.spec.type}", Reply(0, "NodePort\n"));
    executor->On("kubectl get service api -n ns -o jsonpath={.spec.ports[0].port}", Reply(c.port_exit, c.port_output));
    // Cut-off JSON forces the fallback to the two jsonpath queries above.
    executor->On("kubectl get service api -n ns -o json", Reply(0, "{"));
    auto service = NewProvider(executor)->GetService(ctx_, "ns", "api");
    ASSERT_TRUE(service) << c.port_output;
    EXPECT_EQ(service->Name, "api");
    EXPECT_EQ(service->Namespace, "ns");
    EXPECT_EQ(service->Type, "NodePort");
    ASSERT_EQ(service->Ports.size(), c.want.size()) << c.port_output;
    if (!c.want.empty()) {
      EXPECT_EQ(service->Ports[0].Name, c.want[0].Name);
      EXPECT_EQ(service->Ports[0].Port, c.want[0].Port);
      EXPECT_EQ(service->Ports[0].Protocol, "TCP");
    }
  }
}

TEST_F(ProviderTest, FallbackTypeFailureIsReported) {
  // Unlike the port, the type is required: when its query fails, the whole lookup fails.
  executor_->On("kubectl get service api -n ns -o jsonpath={.spec.type}", Reply(1));
  executor_->On("kubectl get service api -n ns -o json", Reply(0, "nope"));
  auto service = Make()->GetService(ctx_, "ns", "api");
  ASSERT_FALSE(service);
  EXPECT_TRUE(service.error().message().starts_with("failed to get service type: ")) << service.error().message();
}

TEST_F(ProviderTest, ErrorTexts) {
  // The bare prefix matches every kubectl command, so each call below fails the same way.
  executor_->On("kubectl", Reply(1, "", "boom"));
  auto provider = Make();
  EXPECT_EQ(provider->ValidateService(ctx_, "ns", "api").error().message(),
            "service 'api' not found in namespace 'ns'");
  EXPECT_EQ(provider->ValidateNamespace(ctx_, "ns").error().message(), "namespace 'ns' not found");
  // Callers can tell a missing service by the error's type, without comparing texts.
  EXPECT_NE(shared::as<ErrNotFound>(provider->ValidateService(ctx_, "ns", "api").error()), nullptr);
  EXPECT_TRUE(provider->GetService(ctx_, "ns", "api")
                  .error()
                  .message()
                  .starts_with("service 'api' not found in namespace 'ns': command failed"));
  EXPECT_TRUE(
      provider->GetServices(ctx_, "ns").error().message().starts_with("failed to get services in namespace ns: "));
  EXPECT_TRUE(provider->GetNamespaces(ctx_).error().message().starts_with("failed to get namespaces: "));
  EXPECT_TRUE(provider->CheckConnection(ctx_).error().message().starts_with("kubectl is not connected to a cluster: "));
  EXPECT_TRUE(provider->GetCurrentContext(ctx_).error().message().starts_with("failed to get current context: "));
  EXPECT_TRUE(provider->SetContext(ctx_, "k3d-a").error().message().starts_with("failed to switch context to k3d-a: "));
}

TEST_F(ProviderTest, NamesAreCheckedBeforeKubectlRuns) {
  auto provider = Make();
  // A name with a leading hyphen would be read by kubectl as an option, --all-namespaces for one,
  // so names are held to the label rules before a command is run.
  for (const std::string name : {"-n", "--all-namespaces", "Api", "a b", "", "a_b", "-"}) {
    EXPECT_NE(shared::as<ErrInvalidName>(provider->ValidateService(ctx_, "ns", name).error()), nullptr) << name;
    EXPECT_NE(shared::as<ErrInvalidName>(provider->GetService(ctx_, name, "api").error()), nullptr) << name;
    EXPECT_NE(shared::as<ErrInvalidName>(provider->GetServices(ctx_, name).error()), nullptr) << name;
    EXPECT_NE(shared::as<ErrInvalidName>(provider->ValidateNamespace(ctx_, name).error()), nullptr) << name;
  }
  EXPECT_FALSE(provider->SetContext(ctx_, "--kubeconfig=/tmp/x"));
  EXPECT_TRUE(executor_->Lines().empty());
}

TEST_F(ProviderTest, FallbackSkipsNamesThatAreNotServiceNames) {
  // --help arrives as data from the listing and would become an argument of the next query, so the
  // name check applies to it too.
  executor_->On("kubectl get services -n ns -o jsonpath", Reply(0, "--help api"));
  executor_->On("kubectl get services -n ns -o json", Reply(0, "garbage"));
  executor_->On("kubectl get service api -n ns -o json", Reply(0, R"({"metadata":{"name":"api"}})"));
  auto services = Make()->GetServices(ctx_, "ns");
  ASSERT_TRUE(services);
  ASSERT_EQ(services->size(), 1u);
  for (const auto& line : executor_->Lines()) EXPECT_EQ(line.find("--help"), std::string::npos) << line;
}

TEST_F(ProviderTest, KnownClusterPassesItsContext) {
  // One reply serves both calls: it reads as two namespaces, and for the validation the exit
  // status 0 is enough.
  executor_->On("kubectl", Reply(0, "a b\n"));
  auto provider = Make(ForCluster("dev"));
  ASSERT_TRUE(provider->GetNamespaces(ctx_));
  ASSERT_TRUE(provider->ValidateService(ctx_, "ns", "api"));
  // Cluster dev becomes context k3d-dev, and the option stands before the subcommand in both
  // lines.
  EXPECT_EQ(executor_->Lines(), (Lines{"kubectl --context k3d-dev get namespaces -o jsonpath={.items[*].metadata.name}",
                                       "kubectl --context k3d-dev get service api -n ns"}));
}

TEST_F(ProviderTest, QueriesAreReadOnly) {
  // Results are dropped because just the recorded calls matter: index 0 is the query, index 1 the
  // switch.
  auto provider = Make();
  (void)provider->GetNamespaces(ctx_);
  (void)provider->SetContext(ctx_, "k3d-a");
  const auto calls = executor_->Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_TRUE(calls[0].ReadOnly);
  EXPECT_FALSE(calls[1].ReadOnly);  // switching the context changes something
  EXPECT_EQ(calls[0].Limit, shared::exec::TimeLimit::kCluster);
  EXPECT_EQ(calls[1].Limit, shared::exec::TimeLimit::kQuick);  // the kubeconfig alone
}

TEST_F(ProviderTest, NamespacesSplitAtWhiteSpace) {
  // Double spaces, tabs and the final newline must not produce empty names.
  executor_->On("kubectl get namespaces", Reply(0, "default  kube-system\targocd\n"));
  EXPECT_EQ(*Make()->GetNamespaces(ctx_), (Lines{"default", "kube-system", "argocd"}));
}

// deployments, statefulsets and pods are the outputs of the three searches, one namespace and name
// per line. FAIL as the deployments text makes that command exit with 1.
struct SearchCase {
  std::string name;
  std::string deployments;
  std::string statefulsets;
  std::string pods;
  std::string service;
  std::string want;
};

class FindNamespaceTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(FindNamespaceTest, SearchesDeploymentsThenStatefulSetsThenPods) {
  const SearchCase& c = GetParam();
  auto executor = std::make_shared<FakeExecutor>();
  executor->On("kubectl get deployment --all-namespaces", Reply(c.deployments == "FAIL" ? 1 : 0, c.deployments));
  executor->On("kubectl get statefulset --all-namespaces", Reply(0, c.statefulsets));
  executor->On("kubectl get pod --all-namespaces", Reply(0, c.pods));
  // No error comes back from the search: when nothing matches, the answer is default.
  EXPECT_EQ(NewProvider(executor)->FindResourceNamespace(shared::Context::Background(), c.service), c.want);
}

// A name matches when it starts with the service name, so api finds api-7d9f-x2 and also
// apiserver. In MalformedNamespaceSkipped the lines are tried in turn: -n and BAD are no valid
// namespace names, so ok is returned.
INSTANTIATE_TEST_SUITE_P(
    Table, FindNamespaceTest,
    ::testing::Values(SearchCase{"DeploymentBeatsPod", "apps api\n", "", "other api-7d9f-x2\n", "api", "apps"},
                      SearchCase{"GeneratedPodName", "", "", "tools api-7d9f-x2\n", "api", "tools"},
                      SearchCase{"PlainPrefixAlsoMatches", "", "", "ns1 apiserver\n", "api", "ns1"},
                      SearchCase{"FirstMatchingLineWins", "a other\nb api\nc api\n", "", "", "api", "b"},
                      SearchCase{"ShortLinesSkipped", "lonely\n\n  \nz api\n", "", "", "api", "z"},
                      SearchCase{"StatefulSetWhenNoDeployment", "x web\n", "data api-db\n", "", "api", "data"},
                      SearchCase{"FailedSearchGoesOn", "FAIL", "", "p api\n", "api", "p"},
                      SearchCase{"MalformedNamespaceSkipped", "-n api\nBAD api\nok api\n", "", "", "api", "ok"},
                      SearchCase{"NothingFound", "x web\n", "", "", "api", "default"}),
    [](const auto& param_info) { return param_info.param.name; });

TEST_F(ProviderTest, EmptyNameIsDefaultWithoutKubectl) {
  EXPECT_EQ(Make()->FindResourceNamespace(ctx_, ""), "default");
  EXPECT_TRUE(executor_->Lines().empty());
}

TEST_F(ProviderTest, SearchDebugLinesAreStrippedOfControlCharacters) {
  // The name carries an escape sequence that clears a terminal's screen; printed raw, it would act
  // on the user's terminal.
  executor_->On("kubectl get deployment --all-namespaces", Reply(0, "ns \x1b[2Japi\n"));
  EXPECT_EQ(Make(Verbose())->FindResourceNamespace(ctx_, "zzz"), "default");
  EXPECT_EQ(capture_.text().find('\x1b'), std::string::npos);
  EXPECT_NE(capture_.text().find("DEBUG: No matching deployment found for service 'zzz'"), std::string::npos);
}

TEST_F(ProviderTest, SearchRunsTheExactTemplate) {
  // With no rules set nothing matches, so all three searches run and their order shows.
  EXPECT_EQ(Make()->FindResourceNamespace(ctx_, "api"), "default");
  EXPECT_EQ(executor_->Lines(), (Lines{std::string("kubectl get deployment --all-namespaces ") + kSearch,
                                       std::string("kubectl get statefulset --all-namespaces ") + kSearch,
                                       std::string("kubectl get pod --all-namespaces ") + kSearch}));
}

TEST_F(ProviderTest, InterruptionIsReportedAsSuch) {
  auto [ctx, cancel] = shared::WithCancel(ctx_);
  // The context is cancelled while the command runs, so the failure has to come back as an
  // interruption, not as a listing error.
  executor_->OnCall("kubectl", [&cancel = cancel](const auto&) {
    cancel();
    return Reply(-1, "", "");
  });
  auto services = Make()->GetServices(ctx, "ns");
  ASSERT_FALSE(services);
  EXPECT_TRUE(shared::IsInterrupted(services.error()));
}

}  // namespace
}  // namespace nimbrel::dev::kubectl
