// What a deleted cluster left behind, found with the fake executor.

#include <gtest/gtest.h>

#include "cluster/cleanup/teardown_check.h"
#include "shared/error/outcome.h"
#include "support/fake_executor.h"

namespace nimbrel::cluster {
namespace {

using testing::FakeExecutor;
using testing::FakeReply;

// These are compared as whole command lines and also serve to script replies. The cluster name dev
// is written into them, so they fit only checks made through Check() or with that name.
constexpr const char* kK3d = "k3d cluster list --output json";
constexpr const char* kContainers = "docker ps -a --filter label=k3d.cluster=dev --format {{.ID}} {{.Names}}";
constexpr const char* kNetworks = "docker network ls --filter label=k3d.cluster=dev --format {{.Name}}";
constexpr const char* kVolumes = "docker volume ls --filter name=k3d-dev-images --format {{.Name}}";
constexpr const char* kContexts = "kubectl config get-contexts -o name";

shared::Result<TeardownCheck> Check(FakeExecutor& exec) {
  return CheckTeardown(exec, shared::Context::Background(), "dev");
}

TEST(TeardownCheck, NothingLeftRunsFiveQuickReadOnlyQueries) {
  FakeExecutor exec;
  exec.On(kK3d, {0, R"([{"name": "other"}])", ""});
  // k3d-dev-old begins with the context name of dev but belongs to another cluster, so a context
  // counts only if the whole name matches.
  exec.On(kContexts, {0, "k3d-other\nk3d-dev-old\n", ""});
  auto check = Check(exec);
  ASSERT_TRUE(check) << check.error().message();
  EXPECT_TRUE(check->Clean());
  // The three docker queries have no scripted reply; the fake's default counts as success with
  // nothing found. The exact order matters, as the queries run one after another.
  EXPECT_EQ(exec.Lines(), (std::vector<std::string>{kK3d, kContainers, kNetworks, kVolumes, kContexts}));
  for (const auto& call : exec.Calls()) {
    EXPECT_TRUE(call.ReadOnly) << call.Command;
    EXPECT_EQ(call.Limit, shared::exec::TimeLimit::kQuick) << call.Command;
  }
}

TEST(TeardownCheck, EachLeftoverNamedWithTheCommandThatRemovesIt) {
  FakeExecutor exec;
  exec.On(kK3d, {0, R"([{"name": "dev"}])", ""});
  // The blank line and the padding must be ignored. The first word is the ID used in the removal
  // command, the second the name shown to the user.
  exec.On("docker ps", {0, "0123456789ab k3d-dev-server-0\n\n  fedcba987654 k3d-dev-serverlb  \n", ""});
  exec.On("docker network ls", {0, "k3d-dev\n", ""});
  // Docker's name filter matches parts of names: another cluster's volume
  // comes along and must not be named.
  exec.On("docker volume ls", {0, "k3d-dev-images-old\nk3d-dev-images\n", ""});
  exec.On(kContexts, {0, "k3d-dev\nk3d-other\n", ""});
  auto check = Check(exec);
  ASSERT_TRUE(check) << check.error().message();
  EXPECT_TRUE(check->Unchecked.empty());
  std::vector<std::pair<std::string, std::string>> found;
  for (const auto& left : check->Leftovers) found.emplace_back(left.What, left.RemoveWith);
  EXPECT_EQ(found, (std::vector<std::pair<std::string, std::string>>{
                       {"cluster dev (k3d still lists it)", "k3d cluster delete dev"},
                       {"container k3d-dev-server-0", "docker rm -f 0123456789ab"},
                       {"container k3d-dev-serverlb", "docker rm -f fedcba987654"},
                       {"network k3d-dev", "docker network rm k3d-dev"},
                       {"volume k3d-dev-images", "docker volume rm k3d-dev-images"},
                       {"kube context k3d-dev", "kubectl config delete-context k3d-dev"},
                   }));
}

TEST(TeardownCheck, WhatCouldNotBeCheckedIsNotClean) {
  FakeExecutor exec;
  exec.On(kK3d, {0, "not json", ""});
  exec.On("docker network", FakeReply{.hangs = true});
  // The hanging reply for docker network was scripted first and still serves that query; this
  // broader one covers the container and volume queries.
  exec.On("docker", {1, "", "Cannot connect to the Docker daemon"});
  exec.On(kContexts, {1, "", "\x1b]0;owned\x07 broken kubeconfig"});
  auto check = Check(exec);
  // A query that fails is recorded in the result and the remaining ones still run, so the check as
  // a whole succeeds.
  ASSERT_TRUE(check) << check.error().message();
  EXPECT_FALSE(check->Clean());
  // Clean() was false although no leftover was found: it needs both lists to be empty.
  EXPECT_TRUE(check->Leftovers.empty());
  ASSERT_EQ(check->Unchecked.size(), 5U);
  EXPECT_EQ(check->Unchecked[0].rfind("k3d clusters: failed to parse cluster list JSON: ", 0), 0U);
  EXPECT_EQ(check->Unchecked[1].rfind("docker containers: ", 0), 0U);
  EXPECT_EQ(check->Unchecked[2], "docker networks: docker network ls did not answer within 30s");
  EXPECT_EQ(check->Unchecked[3].rfind("docker volumes: ", 0), 0U);
  EXPECT_EQ(check->Unchecked[4].rfind("kube contexts: ", 0), 0U);
  EXPECT_EQ(check->Unchecked[4].find('\x1b'), std::string::npos) << "program output is stripped for the terminal";
}

TEST(TeardownCheck, ALongListIsCutWithTheCommandThatShowsItAll) {
  FakeExecutor exec;
  exec.On(kK3d, {0, "[]", ""});
  std::string many;
  for (int i = 0; i < 60; ++i) many += "k3d-dev-net-" + std::to_string(i) + "\n";
  exec.On("docker network ls", {0, many, ""});
  auto check = Check(exec);
  ASSERT_TRUE(check);
  // The first 50 networks are named one by one and a single entry stands for the rest: 50 + 1 = 51
  // entries, with 60 - 50 = 10 counted in the last.
  ASSERT_EQ(check->Leftovers.size(), 51U);
  EXPECT_EQ(check->Leftovers.back().What, "10 more networks");
  // For the summary entry this command only lists the networks; it removes nothing.
  EXPECT_EQ(check->Leftovers.back().RemoveWith, "docker network ls --filter label=k3d.cluster=dev");
}

TEST(TeardownCheck, InterruptionAndBadNamesAreErrors) {
  FakeExecutor exec;
  auto [ctx, cancel] = shared::WithCancel(shared::Context::Background());
  // Cancelled before the check begins. Unlike a failed query, an interruption is returned as an
  // error and not noted as unchecked.
  cancel();
  auto interrupted = CheckTeardown(exec, ctx, "dev");
  ASSERT_FALSE(interrupted);
  EXPECT_TRUE(shared::IsInterrupted(interrupted.error()));

  FakeExecutor untouched;
  // The name would be pasted into command lines, where k3d could read it as a flag, so it is
  // refused before the first query.
  auto bad = CheckTeardown(untouched, shared::Context::Background(), "--all");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(untouched.Lines().empty()) << "an option-like name reaches no program";
}

}  // namespace
}  // namespace nimbrel::cluster
