/*
 * Tests what a verbose wait for applications prints beyond its progress: the diagnostics for stuck
 * applications and the early estimate of how many applications to expect. Replies are registered
 * on a FakeExecutor under the command lines that KubectlQueries builds, the wait runs on a
 * VirtualClock, and the tests then read the captured text and the recorded commands. Replies have
 * to be registered before the wait starts, because it runs to its end within one call. The first
 * listing divides the recorded commands: the estimate's come before it, those of the diagnostics
 * after it.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chart/providers/argocd/kubectl_queries.h"
#include "chart/providers/argocd/readiness_wait.h"
#include "support/fake_executor.h"
#include "support/output_capture.h"
#include "unit/chart/virtual_clock.h"

namespace nimbrel::chart::argocd {
namespace {

using shared::Context;
using testing::FakeExecutor;
using testing::FakeReply;
using testing::OutputCapture;
using testing::VirtualClock;

// Joins program and arguments the way the fake executor records a call, so the result serves both
// as the key for a reply and for comparison with Lines().
std::string Line(const std::string& program, const std::vector<std::string>& args) {
  return testing::JoinCommandLine({program, args, {}, {}, shared::Duration{0}});
}

// Has to stay above kListing, whose initializer uses it: globals of one source file are
// initialized in the order they are written. The context k3d-dev belongs to the cluster name "dev"
// set in Verbose().
const KubectlQueries kQueries{"k3d-dev"};
const std::string kListing = Line("kubectl", kQueries.ListApplications());

ChartInstallConfig Verbose() {
  ChartInstallConfig config;
  config.ClusterName = "dev";
  // Both the diagnostics and the estimate are printed only by a verbose wait; Silent keeps spinner
  // frames out of the captured text.
  config.Verbose = true;
  config.Silent = true;
  return config;
}

// A verbose wait whose applications stay as `listing` says for the first ten
// minutes of polling, so that the stuck diagnostics run once (at 600 s), and
// are all ready after that.
class DiagnosticsTest : public ::testing::Test {
 protected:
  void Wait(const std::string& listing) {
    executor_->OnCall(kListing, [this, listing](const auto&) {
      // Polling starts after the 30 s initial delay, so 630 s on the clock is 600 s of polling.
      // The comparison is strict: the listing at 630 s still shows the stuck state and sets off
      // the diagnostics, and the one at 632 s ends the wait.
      return FakeReply{0, clock_.Seconds() > 30 + 600 ? "done\tHealthy\tSynced\n" : listing, ""};
    });
    // A failed ASSERT returns only from this helper; the calling test goes on to its own checks.
    ASSERT_TRUE(NewManager(executor_, {}, clock_.Clock()).WaitForApplications(Context::Background(), Verbose()));
  }
  // The diagnostics' own commands: neither the estimate before the first
  // listing nor the listings.
  std::vector<std::string> DiagnosticsLines() const {
    std::vector<std::string> lines;
    bool listed = false;
    for (const std::string& line : executor_->Lines()) {
      if (line == kListing) {
        listed = true;
      } else if (listed) {
        lines.push_back(line);
      }
    }
    return lines;
  }

  std::shared_ptr<FakeExecutor> executor_ = std::make_shared<FakeExecutor>();
  VirtualClock clock_;
  const KubectlQueries& queries_ = kQueries;
  OutputCapture output_;
};

TEST_F(DiagnosticsTest, ShowsProblemPodsOfStuckApplications) {
  // The answer ends in a newline, but the replies below are keyed on plain "team-api": they are
  // found only if the namespace is trimmed first.
  executor_->On(Line("kubectl", queries_.TargetNamespace("api")), {0, "team-api\n", ""});
  // The not-running listing fails but still lists a pod: it counts.
  executor_->On(Line("kubectl", queries_.PodsNotRunning("team-api")), {1, "api-0\tPending\t0\n", "partial"});
  // Only api-1 counts here. api-2 has a zero, api-3 has no number, and --evil is dropped in spite
  // of its 9 because it is no valid object name. With api-0 from the listing above that makes 2
  // pods.
  executor_->On(Line("kubectl", queries_.RunningPods("team-api")),
                {0, "api-1\t3\napi-2\t0\napi-3\t\n--evil\t9\n", ""});
  executor_->On(Line("kubectl", queries_.PodState("team-api", "api-0")), {0, "Pending/{\"waiting\":{}}", ""});
  std::string events;
  for (int i = 1; i <= 7; ++i) events += "2025-01-01T00:00:0" + std::to_string(i) + "Z\t\tR\te" + std::to_string(i) + "\n";
  // Inserted just before the final newline, so the escape sequence becomes the end of the seventh
  // event's message. Shown, it loses the escape byte and keeps the visible "[2J".
  events.insert(events.size() - 1, "\x1b[2J");
  executor_->On(Line("kubectl", queries_.PodEvents("team-api", "api-0")), {0, events, ""});
  executor_->On(Line("kubectl", queries_.PodLogs("team-api", "api-0")), {0, "[pod/api-0] started\n\n[pod/api-0] x\n", ""});

  // Only api is stuck: db is Missing, and web is Healthy, for which being OutOfSync is not enough.
  Wait("api\tDegraded\tOutOfSync\ndb\tMissing\tOutOfSync\nweb\tHealthy\tOutOfSync\n");
  const std::string& text = output_.text();
  EXPECT_NE(text.find("=== DEBUG: Found 1 stuck application(s) ==="), std::string::npos);
  EXPECT_NE(text.find("--- api (Health: Degraded, Sync: OutOfSync) ---"), std::string::npos);
  EXPECT_NE(text.find("Found 2 pod(s) with issues"), std::string::npos);  // api-0 and api-1
  EXPECT_NE(text.find("Pod: api-0"), std::string::npos);
  EXPECT_NE(text.find("Pod: api-1"), std::string::npos);
  EXPECT_NE(text.find("Status: Pending/{\"waiting\":{}}"), std::string::npos);
  EXPECT_EQ(text.find("R   e2"), std::string::npos);  // only the last five events
  EXPECT_NE(text.find("Recent Events:"), std::string::npos);
  EXPECT_NE(text.find("    2025-01-01T00:00:03Z   R   e3\n"), std::string::npos);
  EXPECT_NE(text.find("    2025-01-01T00:00:07Z   R   e7[2J\n"), std::string::npos);
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  EXPECT_NE(text.find("    [pod/api-0] x"), std::string::npos);
  EXPECT_NE(text.find("=== End Debug ==="), std::string::npos);
  const auto lines = DiagnosticsLines();
  // Without this check an empty list would let the loop below pass without testing anything.
  EXPECT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    // rfind with position 0 tests for a prefix: each diagnostics command names the cluster context
    // and a namespace before anything else.
    EXPECT_EQ(line.rfind("kubectl --context k3d-dev -n ", 0), 0u) << line;
    EXPECT_EQ(line.find("--evil"), std::string::npos) << line;
    EXPECT_EQ(line.find(" db "), std::string::npos) << line;  // Missing is never stuck
  }
}

TEST_F(DiagnosticsTest, MissingNamespaceAndQuietNamespace) {
  // A namespace query that fails is reported for its application and does not stop the
  // diagnostics: web is still looked at. Progressing and Unknown both count as stuck.
  executor_->On(Line("kubectl", queries_.TargetNamespace("api")), {1, "", ""});
  // No pod listing is registered for web-ns, so no problem pod turns up there and the sync hint is
  // printed instead.
  executor_->On(Line("kubectl", queries_.TargetNamespace("web")), {0, "web-ns", ""});
  Wait("api\tProgressing\tSynced\nweb\tUnknown\tUnknown\n");
  const std::string& text = output_.text();
  EXPECT_NE(text.find("Could not get namespace for api"), std::string::npos);
  EXPECT_NE(text.find("No problematic pods found (may be an ArgoCD sync issue)"), std::string::npos);
}

// Healthy but out of sync and Missing are both states that are not stuck, so the ten minutes pass
// without a heading and without a single command other than the listings.
TEST_F(DiagnosticsTest, NothingStuckPrintsNothing) {
  Wait("a\tHealthy\tOutOfSync\nb\tMissing\tUnknown\n");
  EXPECT_EQ(output_.text().find("=== "), std::string::npos);
  EXPECT_TRUE(DiagnosticsLines().empty());
}

TEST_F(DiagnosticsTest, ApplicationNameThatIsNoObjectNameIsNeverAnArgument) {
  // kubectl would read a name with a leading dash as an option. The name is refused before a
  // command is built, and the output is the same as for a namespace that could not be found.
  Wait("-o=json\tDegraded\tSynced\n");
  EXPECT_TRUE(DiagnosticsLines().empty());
  EXPECT_NE(output_.text().find("Could not get namespace for -o=json"), std::string::npos);
}

struct EstimateCase {
  std::string name;
  std::vector<std::pair<std::string, FakeReply>> replies;  // command line prefix -> reply
  // The expected count; 0 stands for the case in which no source answers, where debug holds the
  // "Could not determine" line.
  int want;
  std::string debug;
};

void PrintTo(const EstimateCase& c, std::ostream* os) { *os << c.name; }

class EstimateTest : public ::testing::TestWithParam<EstimateCase> {};

// A verbose wait estimates once, before its first listing (which finds
// everything ready); the estimate shows only in its debug line.
void WaitWithEstimate(const std::shared_ptr<FakeExecutor>& executor) {
  executor->On(kListing, {0, "api\tHealthy\tSynced\n", ""});
  VirtualClock clock;
  ASSERT_TRUE(NewManager(executor, {}, clock.Clock()).WaitForApplications(Context::Background(), Verbose()));
}

TEST_P(EstimateTest, FirstSourceThatAnswersWins) {
  OutputCapture output;
  auto executor = std::make_shared<FakeExecutor>();
  for (const auto& [prefix, reply] : GetParam().replies) executor->On(prefix, reply);
  WaitWithEstimate(executor);
  const std::string& text = output.text();
  const size_t debug = text.find(GetParam().debug);
  ASSERT_NE(debug, std::string::npos) << text;
  // The number is searched from the debug line onwards, so that a digit printed earlier cannot
  // satisfy the check. With want 0 the "Could not determine" line has to be the debug line itself.
  if (GetParam().want > 0) {
    EXPECT_NE(text.find(std::to_string(GetParam().want), debug), std::string::npos) << text;
  }
  // A source that answers ends the search.
  EXPECT_EQ(text.find("Could not determine"), GetParam().want > 0 ? std::string::npos : debug) << text;
}

// The replies show how each source counts. Planned splits on any blank, so "a b\tc" gives 3.
// ResourceKinds skips the Secret. ArgoCli accepts exit code 20 and leaves out blank lines and
// app-of-apps itself, giving 2. The helm values count three entries though only two have a
// repoURL. Each ApplicationSet is taken as 7 applications, so 2 give 14. A failed
// PlannedApplications query is passed over even though it printed names.
INSTANTIATE_TEST_SUITE_P(
    Sources, EstimateTest,
    ::testing::Values(
        EstimateCase{"Planned",
                     {{Line("kubectl", kQueries.PlannedApplications()), {0, "a b\tc\n", ""}}},
                     3,
                     "Detected 3 applications planned by app-of-apps"},
        EstimateCase{"ResourceKinds",
                     {{Line("kubectl", kQueries.AppOfAppsSource()), {0, "{\"repoURL\":\"x\"}", ""}},
                      {Line("kubectl", kQueries.AppOfAppsResources()),
                       {0, "Application:a\nSecret:s\nApplication:b\n", ""}}},
                     2,
                     "Found 2 total Application resources in app-of-apps status"},
        EstimateCase{"ArgoCli",
                     {{Line("kubectl", kQueries.ServerPod()), {0, " argocd-server-1 \n", ""}},
                      {Line("kubectl", kQueries.ArgoCliApps("argocd-server-1")),
                       {20, "app-of-apps\napi\n\nweb\n", "not logged in"}}},
                     2,
                     "Found 2 applications via ArgoCD CLI"},
        EstimateCase{"ApplicationNames",
                     {{Line("kubectl", kQueries.ApplicationNames()), {0, "a\n\nb\nc\n", ""}}},
                     3,
                     "Found 3 total ArgoCD applications"},
        EstimateCase{"HelmValues",
                     {{Line("helm", kQueries.HelmAppOfAppsValues()),
                       {0, "apps:\n- name: a\n  repoURL: r\n- name: b\n  repoURL: r\n- name: c\n", ""}}},
                     3,
                     "Estimated 3 applications from helm values"},
        EstimateCase{"ApplicationSets",
                     {{Line("kubectl", kQueries.ApplicationSetNames()), {0, "s1\ns2\n", ""}}},
                     14,
                     "Estimated 14 applications from 2 ApplicationSets"},
        EstimateCase{"FailedSourceSkipped",
                     {{Line("kubectl", kQueries.PlannedApplications()), {1, "a b", ""}},
                      {Line("kubectl", kQueries.ApplicationNames()), {0, "a\n", ""}}},
                     1,
                     "Found 1 total ArgoCD applications"},
        EstimateCase{"Nothing", {}, 0, "Could not determine total expected applications upfront"}),
    [](const auto& param_info) { return param_info.param.name; });

// No estimate source has a reply here, so the search goes through them and reaches the helm
// values.
TEST(EstimateSecretsTest, ReleaseValuesAreReadAsSecretOutput) {
  OutputCapture output;
  auto executor = std::make_shared<FakeExecutor>();
  WaitWithEstimate(executor);
  bool read_values = false;
  for (const auto& call : executor->Calls()) {
    EXPECT_TRUE(call.ReadOnly) << testing::JoinCommandLine(call);
    const bool values = call.Command == "helm";
    read_values = read_values || values;
    // Only the values hold tokens; every other answer stays in the run log.
    EXPECT_EQ(call.SecretOutput, values) << testing::JoinCommandLine(call);
  }
  // Proves that the helm call was really made; otherwise the loop could pass without having seen a
  // secret answer.
  EXPECT_TRUE(read_values);
}

}  // namespace
}  // namespace nimbrel::chart::argocd
