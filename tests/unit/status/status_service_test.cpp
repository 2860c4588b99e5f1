/*
 * Runs ReadStatus against scripted command replies and checks the view it returns, as well as the
 * terminal lines and JSON document made from that view. The fixture prepares replies for a local
 * cluster, and a test changes replies, target or values file before reading. The failed queries
 * tried here are recorded inside the view, whereas an interruption makes the reading itself fail.
 */
#include "status/status_service.h"

#include <fstream>

#include <gtest/gtest.h>

#include "shared/json/parse.h"
#include "shared/ui/width.h"
#include "status/status_document.h"
#include "status/status_layout.h"
#include "support/fake_executor.h"
#include "support/temp_dir.h"

namespace nimbrel::status {
namespace {

using testing::FakeExecutor;
using testing::FakeReply;

constexpr const char* kApps = R"({"items": [
  {"metadata": {"name": "web\u001b]0;owned\u0007"}, "status": {"health": {"status": "Degraded"},
   "sync": {"status": "Synced"}}}]})";
constexpr const char* kReleases =
    R"([{"name":"argo-cd","namespace":"argocd","revision":"2","updated":"x","status":"deployed","chart":"argo-cd-8.2.7"}])";

class StatusServiceTest : public ::testing::Test {
 protected:
  StatusServiceTest() {
    // These two replies are fetched when the command runs, so a test can replace version_reply_ or
    // apps_reply_ after the fixture is built.
    executor_->OnCall("kubectl version -o json --context k3d-dev", [this](const auto&) { return version_reply_; });
    executor_->OnCall("kubectl --context k3d-dev -n argocd get applications.argoproj.io -o json",
                      [this](const auto&) { return apps_reply_; });
    executor_->On("kubectl --context k3d-dev get events", FakeReply{0, R"({"items": []})"});
    executor_->On("helm list", FakeReply{0, kReleases});
    executor_->On("helm get values app-of-apps", FakeReply{0, R"({"registry": {"docker": {"password": "s3cr3t"}}})"});
    options_.Target = {.Context = "k3d-dev", .Local = true, .Server = "", .ClusterName = "dev"};
    options_.Executor = executor_;
    options_.LogDirectory = (dir_ / "logs").string();
    options_.ReadCluster = [] {
      cluster::ClusterInfo info;
      info.Name = "dev";
      // One server of one and one agent of two are running, which the lines add up to "2/3
      // running".
      info.ServersRunning = info.ServersCount = 1;
      info.AgentsRunning = 1;
      info.AgentsCount = 2;
      info.APIPort = 6550;
      return shared::Result<cluster::ClusterInfo>(info);
    };
  }

  // Call it before ReadStatus, since the values query depends on this file existing. The temporary
  // stream closes at the end of the statement, so the text is written out by then.
  void WriteValues(const std::string& text) {
    options_.ValuesFile = dir_ / "helm-values.yaml";
    std::ofstream(options_.ValuesFile) << text;
  }

  testing::TempDir dir_;
  std::shared_ptr<FakeExecutor> executor_ = std::make_shared<FakeExecutor>();
  FakeReply version_reply_{0, R"({"serverVersion": {"gitVersion": "v1.33.1"}})"};
  FakeReply apps_reply_{0, kApps};
  StatusOptions options_;
};

TEST_F(StatusServiceTest, EveryQueryOnlyReadsNamesTheContextAndHasTheQuickLimit) {
  WriteValues("registry:\n  docker:\n    password: other\n");
  auto view = ReadStatus(shared::Context::Background(), options_);
  ASSERT_TRUE(view);
  const auto calls = executor_->Calls();
  // Five commands: server version, applications, events, the release list and the release's
  // values. The k3d node counts come through ReadCluster and add none.
  ASSERT_EQ(calls.size(), 5u);
  for (const auto& call : calls) {
    const std::string line = testing::JoinCommandLine(call);
    EXPECT_TRUE(call.ReadOnly) << line;
    EXPECT_EQ(call.Limit, shared::exec::TimeLimit::kQuick) << line;
    EXPECT_NE(line.find(call.Command == "helm" ? "--kube-context k3d-dev" : "--context k3d-dev"), std::string::npos)
        << line;
    // The values and the applications' specs may carry secrets: they are kept out of the run log.
    const bool secret =
        line.rfind("helm get values", 0) == 0 || line.find("applications.argoproj.io") != std::string::npos;
    EXPECT_EQ(call.SecretOutput, secret) << line;
  }
  EXPECT_EQ(view->ServerVersion, "v1.33.1");
  // The listing holds argo-cd alone; a release that is not listed still gets an entry.
  EXPECT_EQ(view->Releases.size(), 2u);
  EXPECT_EQ(view->Applications.size(), 1u);
  // The one difference is the registry password, which the release and the file set to different
  // texts.
  ASSERT_EQ(view->Drift.size(), 1u);
  EXPECT_TRUE(view->Drift.front().Secret);
  EXPECT_FALSE(view->AllApplicationsReady());
}

TEST_F(StatusServiceTest, NoValuesFileNoValuesQuery) {
  // The path is set but nothing exists there, which must count as having no file: the query is
  // skipped and the view's path stays empty.
  options_.ValuesFile = dir_ / "absent.yaml";
  auto view = ReadStatus(shared::Context::Background(), options_);
  ASSERT_TRUE(view);
  for (const auto& line : executor_->Lines()) EXPECT_EQ(line.find("get values"), std::string::npos) << line;
  EXPECT_TRUE(view->ValuesFile.empty());
}

// One failed query leaves the rest of the view filled. With the applications unread, readiness
// must be false rather than true for want of entries.
TEST_F(StatusServiceTest, AFailedQueryIsShownInItsPlace) {
  apps_reply_ = FakeReply{1, "", "forbidden"};
  auto view = ReadStatus(shared::Context::Background(), options_);
  ASSERT_TRUE(view);
  EXPECT_FALSE(view->ApplicationsError.empty());
  EXPECT_FALSE(view->AllApplicationsReady());
  EXPECT_EQ(view->ServerVersion, "v1.33.1");
}

// The context is cancelled before the reading starts, so the caller must get an error with the
// interrupted ending, not a view full of failed queries.
TEST_F(StatusServiceTest, AnInterruptionEndsTheReading) {
  auto [ctx, cancel] = shared::WithCancel(shared::Context::Background());
  cancel();
  auto view = ReadStatus(ctx, options_);
  ASSERT_FALSE(view);
  EXPECT_EQ(shared::EndingOf(view.error()), shared::Ending::kInterrupted);
}

TEST_F(StatusServiceTest, LinesAreCleanedCutAndNeverShowASecret) {
  WriteValues("registry:\n  docker:\n    password: other\n");
  auto view = ReadStatus(shared::Context::Background(), options_);
  ASSERT_TRUE(view);
  std::string all;
  for (const auto& line : StatusLines(*view, 60)) {
    EXPECT_LE(shared::ui::DisplayWidth(line), 60u) << line;
    all += line + "\n";
  }
  EXPECT_NE(all.find("2/3 running"), std::string::npos) << all;
  EXPECT_NE(all.find("registry.docker.password (secret"), std::string::npos) << all;
  EXPECT_EQ(all.find('\x1b'), std::string::npos) << all;
  EXPECT_EQ(all.find('\a'), std::string::npos) << all;
  const std::string document = StatusDocument(*view);
  for (const auto& text : {all, document}) {
    // These are plain substring searches: a label that merely contains "other" would fail here as
    // well, which matters when rewording the output.
    EXPECT_EQ(text.find("s3cr3t"), std::string::npos);
    EXPECT_EQ(text.find("other"), std::string::npos);
  }
}

// A context that is no k3d cluster: no k3d part, every query names the
// context, and the document says which context and server were read.
TEST_F(StatusServiceTest, ARemoteContextHasNoK3dPartAndIsNamedInTheDocument) {
  // The fixture's kubectl replies name k3d-dev, so this context needs its own. The helm replies
  // name no context and serve both.
  executor_->On("kubectl version -o json --context staging", FakeReply{0, R"({"serverVersion": {"gitVersion": "v1.30.2"}})"});
  executor_->On("kubectl --context staging -n argocd get applications.argoproj.io -o json", FakeReply{0, kApps});
  executor_->On("kubectl --context staging get events", FakeReply{0, R"({"items": []})"});
  options_.Target = {.Context = "staging", .Local = false, .Server = "https://10.0.0.1:6443", .ClusterName = ""};
  // Having no k3d reader must show neither as cluster data nor as an error.
  options_.ReadCluster = nullptr;
  auto view = ReadStatus(shared::Context::Background(), options_);
  ASSERT_TRUE(view);
  for (const auto& line : executor_->Lines()) {
    EXPECT_NE(line.find(line.rfind("helm", 0) == 0 ? "--kube-context staging" : "--context staging"), std::string::npos)
        << line;
  }
  EXPECT_FALSE(view->Cluster);
  EXPECT_TRUE(view->ClusterError.empty());

  std::string all;
  for (const auto& line : StatusLines(*view, 100)) all += line + "\n";
  EXPECT_NE(all.find("Context staging"), std::string::npos) << all;
  EXPECT_NE(all.find("https://10.0.0.1:6443"), std::string::npos) << all;
  EXPECT_NE(all.find("v1.30.2"), std::string::npos) << all;
  EXPECT_EQ(all.find("Nodes"), std::string::npos) << all;

  const auto document = shared::json::Parse(StatusDocument(*view));
  const auto& cluster = document["cluster"];
  // The empty cluster name and the unread nodes become null in the document, not "" or 0.
  EXPECT_TRUE(cluster["name"].is_null());
  EXPECT_EQ(cluster["kubeContext"], "staging");
  EXPECT_EQ(cluster["remote"], true);
  EXPECT_EQ(cluster["server"], "https://10.0.0.1:6443");
  EXPECT_TRUE(cluster["nodes"].is_null());
  EXPECT_EQ(cluster["serverVersion"], "v1.30.2");
}

TEST_F(StatusServiceTest, AServerThatDoesNotAnswerIsNamedWithKubectlsReason) {
  // The failed call still prints JSON with a client version, which must not be taken for the
  // server's. The reason comes from the reply's error text, and the message also names the
  // context.
  version_reply_ =
      FakeReply{1, R"({"clientVersion": {"gitVersion": "v1.33.1"}})",
                "The connection to the server 127.0.0.1:6550 was refused - did you specify the right host or "
                "port?"};
  auto view = ReadStatus(shared::Context::Background(), options_);
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->ServerVersion.empty());
  EXPECT_NE(view->ServerVersionError.find("k3d-dev"), std::string::npos) << view->ServerVersionError;
  EXPECT_NE(view->ServerVersionError.find("127.0.0.1:6550 was refused"), std::string::npos) << view->ServerVersionError;
}

// The second application has no spec and so no destination namespace, for which the document gives
// null instead of an empty string.
TEST_F(StatusServiceTest, TheDocumentGivesEachApplicationsNamespace) {
  apps_reply_ = FakeReply{0, R"({"items": [
    {"metadata": {"name": "web"}, "spec": {"destination": {"namespace": "shop"}},
     "status": {"health": {"status": "Degraded"}, "sync": {"status": "Synced"}}},
    {"metadata": {"name": "cluster-wide"}, "status": {"health": {"status": "Healthy"}, "sync": {"status": "Synced"}}}]})"};
  auto view = ReadStatus(shared::Context::Background(), options_);
  ASSERT_TRUE(view);
  const auto apps = shared::json::Parse(StatusDocument(*view))["applications"];
  ASSERT_EQ(apps.size(), 2u);
  EXPECT_EQ(apps[0]["namespace"], "shop");
  EXPECT_TRUE(apps[1]["namespace"].is_null());
}

}  // namespace
}  // namespace nimbrel::status
