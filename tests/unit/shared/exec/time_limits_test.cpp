// Every run's time limit: which one it gets, what it says when it passes, and
// that the real executor ends the program's whole process group then.

#include "shared/exec/time_limits.h"

#include <signal.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "shared/exec/real_command_executor.h"
#include "support/temp_dir.h"

namespace nimbrel::shared::exec {
namespace {

using namespace std::chrono_literals;

ExecuteOptions RunOf(std::string command, std::vector<std::string> args, TimeLimit limit = TimeLimit::kQuick) {
  ExecuteOptions options;
  options.Command = std::move(command);
  options.Args = std::move(args);
  options.Limit = limit;
  return options;
}

TEST(TimeLimits, EachRunGetsItsKindsLimitUnlessItHasItsOwn) {
  ExecuteOptions own = RunOf("docker", {"ps"}, TimeLimit::kLongStep);
  own.Timeout = 5s;
  ExecuteOptions attached = RunOf("skaffold", {"dev"});
  attached.Attached = true;
  const std::pair<ExecuteOptions, Duration> cases[] = {
      {RunOf("k3d", {"cluster", "list"}), 30s},
      {RunOf("kubectl", {"get", "pods"}, TimeLimit::kCluster), 60s},
      {RunOf("helm", {"upgrade"}, TimeLimit::kLongStep), 0s},
      {own, 5s},
      {attached, 0s},  // the user is at its controls
  };
  const Context plain = Context::Background();
  for (const auto& [options, want] : cases) EXPECT_EQ(TimeLimitOf(plain, options), want) << options.Command;

  // The run's own limits reach every context derived from its root, and no
  // other.
  const Context shorter = WithTimeLimits(plain, {200ms, 400ms, 600ms, 50ms, 0ms});
  auto [derived, release] = WithTimeout(shorter, 1h);
  EXPECT_EQ(TimeLimitOf(derived, RunOf("k3d", {})), Duration(200ms));
  EXPECT_EQ(TimeLimitOf(WithoutCancel(derived), RunOf("kubectl", {}, TimeLimit::kCluster)), Duration(400ms));
  EXPECT_EQ(TimeLimitOf(derived, RunOf("git", {"clone"}, TimeLimit::kNetwork)), Duration(600ms));
  ExecuteOptions create = RunOf("k3d", {"cluster", "create"}, TimeLimit::kLongStep);
  create.OwnTimeout = 300s;
  EXPECT_EQ(TimeLimitOf(derived, create), Duration(300s + 50ms));
  const Context whole = WithTimeLimits(derived, {200ms, 400ms, 600ms, 50ms, 2s});
  EXPECT_EQ(TimeLimitOf(whole, create), Duration(2s)) << "the seam gives the whole limit of a timed step";
  EXPECT_EQ(TimeLimitOf(plain, RunOf("k3d", {})), Duration(30s)) << "the root's defaults are untouched";
}

TEST(TimeLimits, NoAnswerNamesTheProgramAndWhatItWasAsked) {
  const std::tuple<ExecuteOptions, Duration, std::string> cases[] = {
      {RunOf("docker", {"ps", "-a"}), 30s, "docker ps did not answer within 30s"},
      // Subcommand words name the step, up to two of them.
      {RunOf("helm", {"repo", "add", "argo", "https://example.com"}), 5min, "helm repo add did not answer within 5m0s"},
      {RunOf("k3d", {"cluster", "create", "--config", "x.yaml"}), 330s,
       "k3d cluster create did not answer within 5m30s"},
      {RunOf("sleep", {"30"}), 1s, "sleep 30 did not answer within 1s"},
      {RunOf("k3d", {}), 1500ms, "k3d did not answer within 1.5s"},
      // A flag and the value after it may be anything: left out.
      {RunOf("kubectl", {"--context", "k3d-dev", "get"}), 60s, "kubectl did not answer within 1m0s"},
      {RunOf("git", {"https://user:token@example.com/repo"}), 30s,
       "git https://***@example.com/repo did not answer within 30s"},
  };
  for (const auto& [options, limit, want] : cases) {
    const Error err = NoAnswer(options, limit);
    EXPECT_EQ(err.message(), want);
    const auto* kind = as<ErrCommandFailed>(err);
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->How, ErrCommandFailed::Ending::kTimeLimit);
  }
}

// A program that never answers is ended with everything it started, and the
// run fails with the limit's words, not as a cancellation.
TEST(TimeLimits, PassedLimitEndsTheWholeProcessGroup) {
  testing::TempDir dir;
  const auto pid_file = dir.path() / "pid";
  const Context shorter = WithTimeLimits(Context::Background(), {300ms, 10s});
  RealCommandExecutor executor(false, false);
  const auto run = executor.ExecuteWithOptions(
      shorter,
      RunOf("sh", {"-c", "echo $$ > " + pid_file.string() + "; sleep 100 & sleep 100 & wait"}));
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.status.error().message(), "sh did not answer within 300ms");
  EXPECT_FALSE(IsCancellation(run.status.error()));
  EXPECT_EQ(run.result.ExitCode, -1);
  EXPECT_GE(run.result.Duration, 300ms);
  EXPECT_LT(run.result.Duration, 10s);
  pid_t pgid = 0;
  std::ifstream(pid_file) >> pgid;
  ASSERT_GT(pgid, 0);
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (::kill(-pgid, 0) == 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(::kill(-pgid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

// The caller's own deadline stays the caller's; a long step has no limit of
// ours; a program that answers in time is not touched.
TEST(TimeLimits, OnlyOurOwnLimitIsReportedAsNoAnswer) {
  const Context shorter = WithTimeLimits(Context::Background(), {200ms, 200ms});
  RealCommandExecutor executor(false, false);

  auto [deadline, release] = WithTimeout(shorter, 100ms);
  const auto callers = executor.ExecuteWithOptions(deadline, RunOf("sleep", {"5"}));
  ASSERT_FALSE(callers.ok());
  EXPECT_TRUE(is(callers.status.error(), DeadlineExceeded()));
  EXPECT_EQ(as<ErrCommandFailed>(callers.status.error())->How, ErrCommandFailed::Ending::kSignal);

  const auto long_step = executor.ExecuteWithOptions(shorter, RunOf("sleep", {"0.5"}, TimeLimit::kLongStep));
  EXPECT_TRUE(long_step.ok()) << long_step.status.error().message();

  const auto quick = executor.ExecuteWithOptions(shorter, RunOf("sh", {"-c", "echo answered"}));
  EXPECT_TRUE(quick.ok());
  EXPECT_EQ(quick.result.Stdout, "answered\n");
}

}  // namespace
}  // namespace nimbrel::shared::exec
