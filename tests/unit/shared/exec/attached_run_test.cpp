// Programs run attached to the terminal (ExecuteOptions::Attached): a normal
// result with a typed failure, the trace and the run log like any run, our
// process group shared, and a user's interrupt left to the program.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "shared/exec/real_command_executor.h"
#include "shared/exec/run_log.h"
#include "support/output_capture.h"
#include "support/temp_dir.h"

namespace nimbrel::shared::exec {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using How = ErrCommandFailed::Ending;

ExecuteOptions Attached(std::string command, std::vector<std::string> args) {
  ExecuteOptions options{std::move(command), std::move(args), {}, {}, Duration{0}};
  options.Attached = true;
  return options;
}

Execution RunOnTerminal(const ExecuteOptions& options, const Context& ctx = Context::Background(),
                      bool dry_run = false) {
  RealCommandExecutor executor(dry_run, false, ui::SilentReporter());
  return executor.ExecuteWithOptions(ctx, options);
}

struct AttachedCase {
  const char* name;
  ExecuteOptions options;
  bool cancelled_first;
  int exit_code;
  How how;  // of the failure; unused when exit_code is 0
};

// How a run ends is told by the result and a typed error, never by a bare -1.
TEST(AttachedRun, EndsWithItsStatusOrATypedFailure) {
  const AttachedCase cases[] = {
      {"success", Attached("sh", {"-c", "exit 0"}), false, 0, How::kExitStatus},
      {"exit status", Attached("sh", {"-c", "exit 4"}), false, 4, How::kExitStatus},
      {"killed by a signal", Attached("sh", {"-c", "kill -KILL $$"}), false, -1, How::kSignal},
      {"not found", Attached("nimbrel-no-such-program", {}), false, -1, How::kNotStarted},
      {"context ended before", Attached("true", {}), true, -1, How::kNotStarted},
  };
  for (const auto& c : cases) {
    auto [ctx, cancel] = WithCancel(Context::Background());
    if (c.cancelled_first) cancel();
    const auto run = RunOnTerminal(c.options, ctx);
    EXPECT_EQ(run.result.ExitCode, c.exit_code) << c.name;
    EXPECT_EQ(run.result.Stdout, "") << c.name;
    if (c.exit_code == 0) {
      EXPECT_TRUE(run.ok()) << c.name;
      continue;
    }
    ASSERT_FALSE(run.ok()) << c.name;
    const auto* failed = kind_of<ErrCommandFailed>(run.status.error());
    ASSERT_NE(failed, nullptr) << c.name;
    EXPECT_EQ(failed->How, c.how) << c.name;
    EXPECT_EQ(failed->ExitCode, c.exit_code) << c.name;
  }
}

TEST(AttachedRun, RunsInTheGivenDirectoryEvenInADryRun) {
  testing::TempDir dir;
  auto options = Attached("sh", {"-c", "pwd -P > seen"});
  options.Dir = dir.path().string();
  ASSERT_TRUE(RunOnTerminal(options, Context::Background(), /*dry_run=*/true).ok());
  std::ifstream seen(dir.path() / "seen");
  std::string line;
  std::getline(seen, line);
  EXPECT_EQ(line, fs::canonical(dir.path()).string());
}

// The terminal's Ctrl+C goes to its foreground process group: the program
// shares ours, so it reaches the program and us alike.
TEST(AttachedRun, SharesOurProcessGroup) {
  const auto run = RunOnTerminal(
      Attached("sh", {"-c", "test \"$(ps -o pgid= -p $$ | tr -d ' ')\" = \"$0\"", std::to_string(::getpgrp())}));
  EXPECT_TRUE(run.ok()) << run.status.error().message();
}

// The interrupt reached the program through the terminal: it ends by itself,
// as it sees fit, and the run keeps the cancellation in its chain.
TEST(AttachedRun, InterruptIsLeftToTheProgram) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::thread interrupt([&cancel_ref = cancel] {
    std::this_thread::sleep_for(100ms);
    cancel_ref();
  });
  const auto run = RunOnTerminal(Attached("sh", {"-c", "sleep 0.5; exit 3"}), ctx);
  interrupt.join();
  EXPECT_EQ(run.result.ExitCode, 3) << "not ended by us";
  ASSERT_FALSE(run.ok());
  EXPECT_TRUE(IsCancellation(run.status.error()));
}

// A time limit is no interrupt the program has seen: it is ended at once.
TEST(AttachedRun, DeadlineEndsTheProgram) {
  auto [ctx, cancel] = WithTimeout(Context::Background(), 200ms);
  const auto started = std::chrono::steady_clock::now();
  const auto run = RunOnTerminal(Attached("sleep", {"30"}), ctx);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  EXPECT_EQ(run.result.ExitCode, -1);
  ASSERT_FALSE(run.ok());
  EXPECT_TRUE(is(run.status.error(), DeadlineExceeded()));
}

TEST(AttachedRun, TracedAndLoggedLikeAnyRun) {
  testing::TempDir dir;
  auto log = std::make_shared<RunLog>(dir.path().string(), std::vector<std::string>{"dev", "skaffold"});
  const RunLog::Installed installed(log);
  testing::OutputCapture capture;
  RealCommandExecutor executor(false, true);
  const auto run = executor.ExecuteWithOptions(Context::Background(), Attached("sh", {"-c", "exit 2"}));
  EXPECT_EQ(run.result.ExitCode, 2);
  EXPECT_EQ(capture.text(), "Executing: sh -c exit 2\nCommand failed: sh -c exit 2 (exit code: 2)\n");
  ASSERT_TRUE(log->Path());
  std::ifstream file(*log->Path());
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_NE(text.str().find("sh -c exit 2"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("exit status 2"), std::string::npos) << text.str();
}

}  // namespace
}  // namespace nimbrel::shared::exec
