// The support bundle's gathering, driven through CollectBundle and ArchiveOf
// with the fake executor: which programs run for which entries, what a
// failing, hanging or talkative program leaves in the index, the cluster
// choice, and that no secret survives into any entry.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <fstream>

#include <fmt/format.h>

#include "bundle/bundle_file.h"
#include "bundle/bundle_service.h"
#include "bundle/index.h"
#include "shared/context/context.h"
#include "shared/error/ending.h"
#include "shared/text/secrets.h"
#include "support/fake_executor.h"
#include "support/param_names.h"
#include "support/temp_dir.h"

namespace nimbrel::bundle {
namespace {

using testing::FakeExecutor;
using testing::FakeReply;
using testing::TempDir;

constexpr const char* kClusters = "nimbrel cluster list -o json";
constexpr const char* kStatus = "nimbrel status dev -o json";
constexpr const char* kArgoEvents = "kubectl --context k3d-dev -n argocd get events";

// The status document's applications: one ready, one not ready in the
// namespace "shop", one not ready with a name no namespace can have.
constexpr const char* kStatusDocument = R"({"ready": false, "applications": [
  {"name": "web", "namespace": "web", "health": "Healthy", "sync": "Synced", "ready": true},
  {"name": "shop", "namespace": "shop", "health": "Progressing", "sync": "Synced", "ready": false},
  {"name": "odd", "namespace": "-n kube-system", "health": "Degraded", "sync": "Synced", "ready": false},
  {"name": "cluster-wide", "namespace": null, "health": "Degraded", "sync": "Synced", "ready": false}]})";

// A pod that crashes (two containers), one that runs and one that finished.
constexpr const char* kShopPods = R"({"items": [
  {"metadata": {"name": "cart-1"}, "spec": {"initContainers": [{"name": "migrate"}], "containers": [{"name": "cart"}]},
   "status": {"phase": "Running", "containerStatuses": [{"name": "cart", "ready": false}]}},
  {"metadata": {"name": "till-1"}, "spec": {"containers": [{"name": "till"}]},
   "status": {"phase": "Running", "containerStatuses": [{"name": "till", "ready": true}]}},
  {"metadata": {"name": "job-1"}, "spec": {"containers": [{"name": "job"}]}, "status": {"phase": "Succeeded"}}]})";

class BundleTest : public ::testing::Test {
 protected:
  BundleTest() {
    options_.executor = executor_;
    options_.program = "nimbrel";
    options_.log_dir = (dir_ / "logs").string();
    options_.values_file = (dir_ / "helm-values.yaml").string();
    std::filesystem::create_directories(options_.log_dir);
  }

  // A healthy world with one cluster, "dev".
  void OneCluster() { executor_->On(kClusters, {0, R"([{"name": "dev"}])"}); }

  void WriteFile(const std::filesystem::path& path, const std::string& content) {
    std::ofstream(path) << content;
  }

  std::vector<Entry> Collect() {
    auto entries = CollectBundle(options_);
    EXPECT_TRUE(entries.has_value()) << entries.error().message();
    return entries ? *entries : std::vector<Entry>{};
  }

  static const Entry* Find(const std::vector<Entry>& entries, const std::string& path) {
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.path == path; });
    return found == entries.end() ? nullptr : &*found;
  }

  TempDir dir_;
  std::shared_ptr<FakeExecutor> executor_ = std::make_shared<FakeExecutor>();
  BundleOptions options_;
};

TEST_F(BundleTest, NotReadyApplicationsBringTheirNamespacesEventsAndTheLogsOfTheirFailingPods) {
  OneCluster();
  executor_->On(kStatus, {1, kStatusDocument});
  executor_->On("kubectl --context k3d-dev -n shop get pods -o json", {0, kShopPods});
  const auto entries = Collect();

  std::vector<std::string> paths;
  for (const Entry& entry : entries) paths.push_back(entry.path);
  EXPECT_EQ(paths,
            (std::vector<std::string>{
                "version.txt", "doctor.json", "clusters.json", "cluster/status.json", "cluster/events/argocd.json",
                "cluster/helm-releases.json", "cluster/events/shop.json", "cluster/pods/shop.json",
                "cluster/logs/shop/cart-1/migrate.log", "cluster/logs/shop/cart-1/cart.log", "helm-values.yaml"}));
  const auto lines = executor_->Lines();
  for (const char* expected :
       {"nimbrel doctor -o json", "kubectl --context k3d-dev -n shop get events --field-selector type=Warning -o json",
        "kubectl --context k3d-dev -n shop logs cart-1 -c cart --tail=500",
        "helm list --kube-context k3d-dev --all-namespaces --filter ^(argo-cd|app-of-apps)$ --output json"}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
  }
  // The healthy application's namespace and the ready pods are left alone.
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("-n web"), std::string::npos) << line;
    EXPECT_EQ(line.find("kube-system"), std::string::npos) << line;
    EXPECT_EQ(line.find("till-1"), std::string::npos) << line;
  }
  EXPECT_EQ(Find(entries, "helm-values.yaml")->status, "not found");
  EXPECT_FALSE(Find(entries, "helm-values.yaml")->written);
}

// Whatever fails becomes a line of the index, and the rest is still
// gathered: a missing k3d leaves no cluster, a hanging kubectl is named.
TEST_F(BundleTest, FailuresAndProgramsThatDoNotAnswerAreLinesOfTheIndex) {
  OneCluster();
  executor_->On(kArgoEvents, {.hangs = true});
  executor_->On(kStatus, {1, "", "Error: The connection to the server 127.0.0.1:6550 was refused"});
  const auto entries = Collect();
  EXPECT_EQ(Find(entries, "cluster/events/argocd.json")->status, "kubectl did not answer within 1m0s");
  const Entry* apps = Find(entries, "cluster/status.json");
  EXPECT_EQ(apps->status, "exit status 1");
  EXPECT_NE(apps->content.find("was refused"), std::string::npos);
  const std::string index = IndexText(entries);
  EXPECT_NE(index.find("cluster/events/argocd.json\tkubectl did not answer within 1m0s\t"), std::string::npos) << index;
}

TEST_F(BundleTest, WithoutAListedClusterTheIndexSaysWhyAndNoClusterProgramRuns) {
  executor_->On(kClusters, {1, R"({"error": "k3d not found", "ending": "failed"})"});
  const auto entries = Collect();
  const Entry* cluster = Find(entries, "cluster");
  ASSERT_NE(cluster, nullptr);
  EXPECT_FALSE(cluster->written);
  EXPECT_EQ(cluster->status, "no cluster entries: k3d not found");
  for (const std::string& line : executor_->Lines()) EXPECT_FALSE(line.starts_with("kubectl")) << line;
}

// A context that is no k3d cluster of this machine: k3d is not asked, and
// every document and query is about that context.
TEST_F(BundleTest, ARemoteContextIsGatheredWithoutK3d) {
  options_.target =
      kube::Target{.Context = "staging", .Local = false, .Server = "https://10.0.0.1:6443", .ClusterName = ""};
  executor_->On("nimbrel status --kube-context staging -o json", {1, kStatusDocument});
  const auto entries = Collect();
  EXPECT_EQ(Find(entries, "clusters.json"), nullptr);
  EXPECT_NE(Find(entries, "cluster/pods/shop.json"), nullptr);
  const auto lines = executor_->Lines();
  for (const char* expected :
       {"nimbrel doctor --kube-context staging -o json", "kubectl --context staging -n shop get pods -o json",
        "kubectl --context staging -n argocd get events --field-selector type=Warning -o json"}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
  }
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("cluster list"), std::string::npos) << line;
    EXPECT_EQ(line.find("k3d-"), std::string::npos) << line;
  }
}

// A k3d cluster named by its context is the cluster named by its name.
TEST_F(BundleTest, AK3dContextIsGatheredAsItsCluster) {
  options_.target = kube::Target{.Context = "k3d-dev", .Local = true, .Server = "", .ClusterName = "dev"};
  executor_->On(kStatus, {0, R"({"ready": true, "applications": []})"});
  const auto entries = Collect();
  EXPECT_NE(Find(entries, "clusters.json"), nullptr);
  EXPECT_EQ(Find(entries, "cluster/status.json")->status, "ok");
  const auto lines = executor_->Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "nimbrel doctor --kube-context k3d-dev -o json"), lines.end());
}

struct ChoiceCase {
  std::string name;
  std::string listing;
  std::string named;
  bool can_pick;
  std::string chosen;  // or the error
};

class ClusterChoiceTest : public BundleTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(ClusterChoiceTest, ChoosesAsStatusDoes) {
  const ChoiceCase& c = GetParam();
  const Entry listing{.path = "clusters.json", .content = c.listing};
  options_.cluster = c.named;
  if (c.can_pick) options_.pick_one = [](const std::vector<std::string>& names) { return names.back(); };
  const auto chosen = ChooseCluster(listing, options_);
  EXPECT_EQ(chosen ? *chosen : chosen.error().message(), c.chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClusterChoiceTest,
    ::testing::Values(ChoiceCase{"OnlyOne", R"([{"name": "dev"}])", "", false, "dev"},
                      ChoiceCase{"Named", R"([{"name": "dev"}, {"name": "qa"}])", "qa", false, "qa"},
                      ChoiceCase{"NamedButNotListed", R"([{"name": "dev"}])", "qa", false, "cluster 'qa' not found"},
                      ChoiceCase{"None", "[]", "", false, "no k3d cluster"},
                      ChoiceCase{"SeveralPicked", R"([{"name": "dev"}, {"name": "qa"}])", "", true, "qa"},
                      ChoiceCase{"SeveralNobodyToAsk", R"([{"name": "dev"}, {"name": "qa"}])", "", false,
                                 "several clusters (dev, qa): name one: nimbrel support-bundle <cluster>"},
                      ChoiceCase{"NoList", "k3d: not found", "", false, "the cluster listing is no list of clusters"}),
    testing::NameFrom(&ChoiceCase::name));

// The values file's secrets are redacted in its own entry and masked in
// every other one, wherever a program prints them.
TEST_F(BundleTest, SecretsOfTheValuesFileAreInNoEntry) {
  WriteFile(dir_ / "helm-values.yaml",
            "registry:\n  docker:\n    username: me\n    password: Reg1stryPass\n"
            "deployment:\n  saas:\n    repository:\n      password: ghp_SaasToken42\n"
            "  oss:\n    ingress:\n      ngrok:\n        credentials:\n          apiKey: NgrokKey77\n"
            "          authtoken: NgrokTok88\n");
  WriteFile(dir_ / "logs" / "nimbrel-20261218-070000-1.log", "helm repo add https://me:ghp_SaasToken42@host/x\n");
  OneCluster();
  executor_->On(kArgoEvents, {0, "Warning  Failed  pull with Reg1stryPass and NgrokKey77 NgrokTok88 refused\n"});
  const auto entries = Collect();
  for (const Entry& entry : entries) {
    for (const char* secret : {"Reg1stryPass", "ghp_SaasToken42", "NgrokKey77", "NgrokTok88"}) {
      EXPECT_EQ(entry.content.find(secret), std::string::npos) << entry.path << " holds " << secret;
    }
  }
  const Entry* values = Find(entries, "helm-values.yaml");
  EXPECT_NE(values->content.find("password: <redacted>"), std::string::npos) << values->content;
  EXPECT_NE(values->content.find("username: me"), std::string::npos) << values->content;
  EXPECT_NE(Find(entries, "runs/nimbrel-20261218-070000-1.log"), nullptr);
}

TEST_F(BundleTest, AnEntryIsCutAtItsLimitAndSaysSo) {
  OneCluster();
  executor_->On(kStatus, {0, std::string(kEntryLimit + 10, 'x')});
  const auto entries = Collect();
  const Entry* apps = Find(entries, "cluster/status.json");
  EXPECT_EQ(apps->content.size(), kEntryLimit);
  EXPECT_EQ(StatusText(*apps), "cut at 10 MiB");
}

TEST_F(BundleTest, AnInterruptionEndsTheGatheringAsAnInterruption) {
  auto [ctx, cancel] = shared::WithCancel(shared::Context::Background());
  options_.ctx = ctx;
  executor_->OnCall("nimbrel doctor", [&cancel = cancel](const auto&) {
    cancel.Cancel(shared::SignalInterruption());
    return FakeReply{.interrupted = true};
  });
  const auto entries = CollectBundle(options_);
  ASSERT_FALSE(entries.has_value());
  EXPECT_EQ(shared::EndingOf(entries.error()), shared::Ending::kInterrupted);
}

// The archive's bytes unpacked by zlib: the tar stream.
std::string Gunzip(const std::string& compressed) {
  z_stream stream{};
  inflateInit2(&stream, 15 + 16);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  std::string out;
  std::array<char, 1 << 16> chunk{};
  int result = Z_OK;
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
    stream.avail_out = chunk.size();
    result = inflate(&stream, Z_NO_FLUSH);
    out.append(chunk.data(), chunk.size() - stream.avail_out);
  }
  inflateEnd(&stream);
  EXPECT_EQ(result, Z_STREAM_END);
  return out;
}

TEST(BundleArchiveTest, TheWholeBundleIsHeldToItsLimitAndTheIndexSaysWhereItWasCut) {
  std::vector<Entry> entries;
  for (int i = 0; i < 11; ++i) {
    entries.push_back(
        {.path = fmt::format("part-{}", i), .source = "generator", .content = std::string(kEntryLimit, 'a')});
  }
  const auto archive = ArchiveOf(entries, 0);
  ASSERT_TRUE(archive.has_value());
  const std::string tar = Gunzip(*archive);
  // Ten full entries, an empty one, the index and the headers.
  EXPECT_LT(tar.size(), kBundleLimit + 64 * 1024);
  EXPECT_NE(tar.find("part-9\tok\t"), std::string::npos);
  EXPECT_NE(tar.find("part-10\tcut: the bundle's 100 MiB were full\t"), std::string::npos);
}

TEST(BundleFileTest, NeverReplacesAFileAndLeavesNoScratchBehind) {
  TempDir dir;
  const std::string path = (dir / "bundle.tar.gz").string();
  ASSERT_TRUE(WriteBundleFile(shared::Context::Background(), path, "first").has_value());
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600U);

  const auto again = WriteBundleFile(shared::Context::Background(), path, "second");
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().message(), "rename " + path + ": file exists");
  std::ifstream kept(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "first");

  auto [ctx, cancel] = shared::WithCancel(shared::Context::Background());
  cancel.Cancel(shared::SignalInterruption());
  const std::string other = (dir / "other.tar.gz").string();
  EXPECT_FALSE(WriteBundleFile(ctx, other, "late").has_value());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "only the first bundle";
}

}  // namespace
}  // namespace nimbrel::bundle
