#include "shared/exec/real_command_executor.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "shared/error/ending.h"
#include "shared/exec/child_process.h"
#include "support/output_capture.h"
#include "support/param_names.h"
#include "support/temp_dir.h"

namespace nimbrel::shared::exec {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

Execution Shell(CommandExecutor& executor, const std::string& script, const Context& ctx = Context::Background()) {
  return executor.Execute(ctx, "sh", {"-c", script});
}

std::string ErrorText(const Execution& run) { return run.ok() ? "" : run.status.error().message(); }

using testing::TempDir;

// Waits up to `limit` for `probe` to hold.
template <class Probe>
bool Eventually(Probe probe, std::chrono::milliseconds limit = 5s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!probe()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

struct ExitCase {
  std::string script;
  int exit_code;
  std::string cause;  // empty: success
};

class ExitCodeTest : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitCodeTest, ReportsStatusAndCauseLikeGo) {
  RealCommandExecutor executor(false, false);
  const auto run = Shell(executor, GetParam().script);
  EXPECT_EQ(run.result.ExitCode, GetParam().exit_code);
  if (GetParam().cause.empty()) {
    EXPECT_TRUE(run.ok()) << ErrorText(run);
    return;
  }
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(ErrorText(run), "command failed: sh -c " + GetParam().script + " (exit code: " +
                                std::to_string(GetParam().exit_code) + "): " + GetParam().cause);
  ASSERT_NE(run.status.error().cause(), nullptr);
  EXPECT_EQ(run.status.error().cause()->message(), GetParam().cause);
}

INSTANTIATE_TEST_SUITE_P(Statuses, ExitCodeTest,
                         ::testing::Values(ExitCase{"exit 0", 0, ""}, ExitCase{"exit 3", 3, "exit status 3"},
                                           ExitCase{"exit 255", 255, "exit status 255"},
                                           ExitCase{"kill -KILL $$", -1, "signal: killed"},
                                           ExitCase{"kill -TERM $$", -1, "signal: terminated"}),
    nimbrel::testing::NameFrom(&ExitCase::script));

TEST(RealCommandExecutorTest, FailureKeepsBothOutputs) {
  RealCommandExecutor executor(false, false);
  const auto run = Shell(executor, "echo out; echo err >&2; exit 3");
  EXPECT_EQ(run.result.Stdout, "out\n");
  EXPECT_EQ(run.result.Stderr, "err\n");
  EXPECT_EQ(run.result.Output(), "out\n\nerr\n");
  EXPECT_GT(run.result.Duration, 0ns);
}

TEST(RealCommandExecutorTest, SuccessDropsStderr) {
  RealCommandExecutor executor(false, false);
  const auto run = Shell(executor, "echo out; echo warning >&2");
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run.result.Stderr, "");
  EXPECT_EQ(run.result.Output(), "out\n");
}

TEST(RealCommandExecutorTest, StderrKeepsFirstAndLast32KiB) {
  RealCommandExecutor executor(false, false);
  const auto run =
      Shell(executor, "printf HEAD >&2; head -c 100000 /dev/zero | tr '\\0' x >&2; printf TAIL >&2; exit 1");
  const std::string& err = run.result.Stderr;
  const size_t omitted = 4 + 100000 + 4 - 2 * 32768;
  const std::string note = "\n... " + std::to_string(omitted) + " bytes omitted ...\n";
  ASSERT_EQ(err.size(), 2 * 32768 + note.size());
  EXPECT_EQ(err.substr(0, 4), "HEAD");
  EXPECT_EQ(err.substr(32768, note.size()), note);
  EXPECT_EQ(err.substr(err.size() - 4), "TAIL");
}

TEST(RealCommandExecutorTest, LargeOutputOnBothStreamsDoesNotDeadlock) {
  RealCommandExecutor executor(false, false);
  const auto run = Shell(executor, "head -c 3000000 /dev/zero >&2 & head -c 5000000 /dev/zero; wait; exit 1");
  EXPECT_EQ(run.result.ExitCode, 1);
  EXPECT_EQ(run.result.Stdout.size(), 5000000U);
  EXPECT_EQ(run.result.Stderr.size(), 2 * 32768 + std::string("\n... 2934464 bytes omitted ...\n").size());
}

// We ignore SIGPIPE (and may ignore others); a program we start must not
// inherit that: `yes | head -1` inside it would never end.
TEST(RealCommandExecutorTest, ProgramsStartWithEveryDefaultSignalAction) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction old_pipe {};
  struct sigaction old_usr1 {};
  ::sigaction(SIGPIPE, &ignore, &old_pipe);
  ::sigaction(SIGUSR1, &ignore, &old_usr1);
  RealCommandExecutor executor(false, false);
  const auto run = Shell(executor, "grep -E '^Sig(Ign|Blk):' /proc/self/status");
  ::sigaction(SIGPIPE, &old_pipe, nullptr);
  ::sigaction(SIGUSR1, &old_usr1, nullptr);
  ASSERT_TRUE(run.ok()) << ErrorText(run);
  unsigned long long blocked = ~0ULL;
  unsigned long long ignored = ~0ULL;
  ASSERT_EQ(std::sscanf(std::string(run.result.Stdout).c_str(), "SigBlk:\t%llx\nSigIgn:\t%llx", &blocked, &ignored), 2)
      << run.result.Stdout;
  EXPECT_EQ(blocked, 0U);
  // glibc's posix_spawn keeps its own two internal signals (32 and 33, the
  // first real-time ones it reserves) ignored in the child; no other.
  constexpr unsigned long long kLibcInternal = (1ULL << 31) | (1ULL << 32);
  EXPECT_EQ(ignored & ~kLibcInternal, 0U) << run.result.Stdout;
}

// A program that prints more than the caller will hold is ended, even one
// that would print forever; output up to the limit passes whole.
TEST(RealCommandExecutorTest, OutputLimitEndsTheProgramAndFails) {
  RealCommandExecutor executor(false, false);
  ExecuteOptions options{"sh", {"-c", "head -c 1048576 /dev/zero"}, "", {}, 0s};
  options.OutputLimit = 1048576;
  const auto fits = executor.ExecuteWithOptions(Context::Background(), options);
  EXPECT_TRUE(fits.ok()) << ErrorText(fits);
  EXPECT_EQ(fits.result.Stdout.size(), 1048576U);

  for (const auto& [script, limit_text] : {std::pair{"head -c 1048577 /dev/zero", "1 MiB"},
                                           std::pair{"yes; echo unreachable >&2", "1 MiB"}}) {
    options.Args = {"-c", script};
    const auto run = executor.ExecuteWithOptions(Context::Background(), options);
    ASSERT_FALSE(run.ok()) << script;
    const auto* kind = as<ErrCommandFailed>(run.status.error());
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->How, ErrCommandFailed::Ending::kOutputLimit);
    EXPECT_EQ(ErrorText(run), fmt::format("command failed: sh -c {} (exit code: -1): output larger than {}", script,
                                          limit_text));
    EXPECT_TRUE(run.result.Stdout.empty());
    EXPECT_FALSE(is(run.status.error(), ContextCanceled()));
  }
}

// A caller that takes a cut output over none gets the limit's worth of it,
// and still learns that the run was cut.
TEST(RealCommandExecutorTest, OutputLimitKeepsTheHeadWhenAsked) {
  RealCommandExecutor executor(false, false);
  ExecuteOptions options{"sh", {"-c", "printf 'head'; yes"}, "", {}, 0s};
  options.OutputLimit = 65536;
  options.KeepOutputHead = true;
  const auto run = executor.ExecuteWithOptions(Context::Background(), options);
  ASSERT_FALSE(run.ok());
  const auto* kind = as<ErrCommandFailed>(run.status.error());
  ASSERT_NE(kind, nullptr);
  EXPECT_EQ(kind->How, ErrCommandFailed::Ending::kOutputLimit);
  EXPECT_EQ(run.result.Stdout.size(), 65536U);
  EXPECT_TRUE(run.result.Stdout.view().starts_with("heady\ny\n"));
}

TEST(RealCommandExecutorTest, StdinIsTheNullDevice) {
  RealCommandExecutor executor(false, false);
  const auto run = Shell(executor, "cat; echo done");
  EXPECT_EQ(run.result.Stdout, "done\n");
}

TEST(RealCommandExecutorTest, EnvironmentAddsAndReplacesButKeepsTheRest) {
  ::setenv("NIMBREL_TEST_KEPT", "kept", 1);
  ::setenv("NIMBREL_TEST_REPLACED", "old", 1);
  RealCommandExecutor executor(false, false);
  const std::string script =
      R"(echo "$NIMBREL_TEST_KEPT|$NIMBREL_TEST_REPLACED|$NIMBREL_TEST_ADDED"; env | grep -c ^NIMBREL_TEST_REPLACED=)";

  ExecuteOptions options{"sh", {"-c", script}, "", {{"NIMBREL_TEST_REPLACED", "new"}, {"NIMBREL_TEST_ADDED", "a=b"}}};
  EXPECT_EQ(executor.ExecuteWithOptions(Context::Background(), options).result.Stdout, "kept|new|a=b\n1\n");

  options.Env.clear();
  EXPECT_EQ(executor.ExecuteWithOptions(Context::Background(), options).result.Stdout, "kept|old|\n1\n");
  ::unsetenv("NIMBREL_TEST_KEPT");
  ::unsetenv("NIMBREL_TEST_REPLACED");
}

TEST(RealCommandExecutorTest, WorkingDirectory) {
  TempDir dir;
  RealCommandExecutor executor(false, false);
  ExecuteOptions options{"pwd", {}, dir.path().string(), {}};
  const auto run = executor.ExecuteWithOptions(Context::Background(), options);
  EXPECT_EQ(fs::path(run.result.Stdout.view().substr(0, run.result.Stdout.size() - 1)), fs::canonical(dir.path()));

  options.Dir = (dir.path() / "missing").string();
  const auto missing = executor.ExecuteWithOptions(Context::Background(), options);
  EXPECT_EQ(missing.result.ExitCode, -1);
  EXPECT_EQ(ErrorText(missing),
            "command failed: pwd (exit code: -1): chdir " + options.Dir + ": no such file or directory");
}

TEST(RealCommandExecutorTest, ProgramNotFound) {
  RealCommandExecutor executor(false, false);
  const auto run = executor.Execute(Context::Background(), "nimbrel-no-such-program", {"x"});
  EXPECT_EQ(run.result.ExitCode, -1);
  EXPECT_EQ(run.result.Stderr, "");
  EXPECT_EQ(ErrorText(run),
            "command failed: nimbrel-no-such-program x (exit code: -1): "
            "exec: \"nimbrel-no-such-program\": executable file not found in $PATH");

  const auto by_path = executor.Execute(Context::Background(), "/nonexistent/prog");
  EXPECT_EQ(ErrorText(by_path),
            "command failed: /nonexistent/prog (exit code: -1): fork/exec /nonexistent/prog: no such file or directory");
}

TEST(RealCommandExecutorTest, FileThatCannotBeExecuted) {
  TempDir dir;
  std::ofstream(dir.path() / "bad") << "\x7f" "ELF garbage";
  ::chmod((dir.path() / "bad").c_str(), 0755);
  RealCommandExecutor executor(false, false);
  const auto run = executor.Execute(Context::Background(), (dir.path() / "bad").string());
  EXPECT_EQ(run.result.ExitCode, -1);
  EXPECT_EQ(ErrorText(run), "command failed: " + (dir.path() / "bad").string() + " (exit code: -1): fork/exec " +
                                (dir.path() / "bad").string() + ": exec format error");
}

TEST(RealCommandExecutorTest, TimeoutEndsTheProgramPromptly) {
  RealCommandExecutor executor(false, false);
  ExecuteOptions options{"sleep", {"30"}, "", {}, 1s};
  const auto started = std::chrono::steady_clock::now();
  const auto run = executor.ExecuteWithOptions(Context::Background(), options);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  EXPECT_GE(run.result.Duration, 900ms);
  EXPECT_EQ(run.result.ExitCode, -1);
  EXPECT_EQ(ErrorText(run), "sleep 30 did not answer within 1s");
  const auto* kind = as<ErrCommandFailed>(run.status.error());
  ASSERT_NE(kind, nullptr);
  EXPECT_EQ(kind->How, ErrCommandFailed::Ending::kTimeLimit);
}

TEST(RealCommandExecutorTest, CancellationEndsTheWholeProcessGroup) {
  TempDir dir;
  const auto pid_file = dir.path() / "pid";
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::thread canceller([&, &cancel = cancel] {
    Eventually([&] { return fs::exists(pid_file) && fs::file_size(pid_file) > 0; });
    std::this_thread::sleep_for(100ms);  // let both background sleeps start
    cancel();
  });
  RealCommandExecutor executor(false, false);
  const auto run = Shell(executor, "echo $$ > " + pid_file.string() + "; sleep 100 & sleep 100 & wait", ctx);
  canceller.join();

  EXPECT_EQ(run.result.ExitCode, -1);
  EXPECT_TRUE(is(run.status.error(), ContextCanceled()));
  EXPECT_LT(run.result.Duration, 10s);
  pid_t pgid = 0;
  std::ifstream(pid_file) >> pgid;
  ASSERT_GT(pgid, 0);
  // The sleeps may linger a moment as zombies until init reaps them.
  EXPECT_TRUE(Eventually([&] { return ::kill(-pgid, 0) != 0 && errno == ESRCH; }));
}

TEST(RealCommandExecutorTest, GroupIgnoringSigtermIsKilledAfterTheGrace) {
  TempDir dir;
  const auto pid_file = dir.path() / "pid";
  RealCommandExecutor executor(false, false);
  // The ignored SIGTERM is inherited by the background sleep as well.
  ExecuteOptions options{"sh", {"-c", "trap '' TERM; echo $$ > " + pid_file.string() + "; sleep 100 & wait"}, "", {},
                         200ms};
  const auto run = executor.ExecuteWithOptions(Context::Background(), options);
  EXPECT_EQ(ErrorText(run), "sh did not answer within 200ms");
  EXPECT_GE(run.result.Duration, 200ms + ChildProcess::kTerminateGrace);
  EXPECT_LT(run.result.Duration, 10s);
  pid_t pgid = 0;
  std::ifstream(pid_file) >> pgid;
  ASSERT_GT(pgid, 0);
  EXPECT_TRUE(Eventually([&] { return ::kill(-pgid, 0) != 0 && errno == ESRCH; }));
}

TEST(RealCommandExecutorTest, CancelledContextStartsNothing) {
  TempDir dir;
  auto [ctx, cancel] = WithCancel(Context::Background());
  cancel();
  RealCommandExecutor executor(false, false);
  const auto marker = (dir.path() / "marker").string();
  const auto run = executor.Execute(ctx, "touch", {marker});
  EXPECT_EQ(run.result.ExitCode, -1);
  EXPECT_EQ(ErrorText(run), "command failed: touch " + marker + " (exit code: -1): context canceled");
  EXPECT_FALSE(fs::exists(marker));
}

TEST(RealCommandExecutorTest, DryRunShowsChangesAndRunsOnlyQueries) {
  TempDir dir;
  const auto marker = (dir.path() / "marker").string();
  for (const bool verbose : {true, false}) {
    testing::OutputCapture capture;
    RealCommandExecutor executor(true, verbose);
    ExecuteOptions options{"touch", {marker}, "/nonexistent", {{"A", "b"}}, 1ns};
    const auto run = executor.ExecuteWithOptions(Context::Background(), options);
    EXPECT_TRUE(run.ok());
    EXPECT_EQ(run.result.ExitCode, 0);
    EXPECT_EQ(run.result.Stdout, "");
    EXPECT_EQ(capture.text(), "Would run: touch " + marker + "\n");
    EXPECT_FALSE(fs::exists(marker));
  }
  RealCommandExecutor executor(true, false);
  const auto query = executor.Query(Context::Background(), "echo", {"listed"});
  ASSERT_TRUE(query.ok());
  EXPECT_EQ(query.result.Stdout, "listed\n");

  // Its traces go to the reporter it was given.
  testing::OutputCapture capture;
  RealCommandExecutor silent(true, true, ui::SilentReporter());
  EXPECT_TRUE(silent.Execute(Context::Background(), "touch", {marker}).ok());
  EXPECT_TRUE(silent.Query(Context::Background(), "true").ok());
  EXPECT_EQ(capture.text(), "");
}

TEST(RealCommandExecutorTest, VerboseTracesOfSuccessAndFailure) {
  testing::OutputCapture capture;
  RealCommandExecutor executor(false, true);
  const auto ok = executor.Execute(Context::Background(), "printf", {"[%s]", "a b"});
  EXPECT_EQ(ok.result.Stdout, "[a b]");  // one argument holding a space
  EXPECT_TRUE(capture.text().starts_with("Executing: printf [%s] a b\n"
                                         "Command completed successfully: printf [%s] a b (took "))
      << capture.text();
  EXPECT_TRUE(capture.text().ends_with(")\n"));

  capture.clear();
  const auto git = executor.Execute(Context::Background(), "git");
  EXPECT_EQ(git.result.ExitCode, 1);
  EXPECT_EQ(capture.text(), "Executing: git\nCommand failed: git (exit code: 1)\n");
  EXPECT_EQ(ErrorText(git), "command failed: git (exit code: 1): exit status 1");

  capture.clear();
  Shell(executor, "echo problem >&2; exit 2");
  EXPECT_EQ(capture.text(),
            "Executing: sh -c echo problem >&2; exit 2\n"
            "Command failed: sh -c echo problem >&2; exit 2 (exit code: 2)\n"
            "Stderr: problem\n\n");
}

TEST(RealCommandExecutorTest, CredentialsAreMaskedButPassedWhole) {
  const std::string url = "https://user:ghp_token@github.com/org/repo.git";
  testing::OutputCapture capture;
  RealCommandExecutor executor(false, true);
  const auto ok = executor.Execute(Context::Background(), "echo", {url});
  EXPECT_EQ(ok.result.Stdout, url + "\n");

  const auto failed = executor.Execute(Context::Background(), "sh", {"-c", "echo \"fatal: $0\" >&2; exit 128", url});
  EXPECT_EQ(ErrorText(failed),
            "command failed: sh -c echo \"fatal: $0\" >&2; exit 128 https://***@github.com/org/repo.git "
            "(exit code: 128): exit status 128");
  EXPECT_EQ(capture.text().find("ghp_token"), std::string::npos) << capture.text();
  EXPECT_NE(capture.text().find("Executing: echo https://***@github.com/org/repo.git\n"), std::string::npos);
  EXPECT_NE(capture.text().find("Stderr: fatal: https://***@github.com/org/repo.git\n"), std::string::npos);
}

TEST(RealCommandExecutorTest, ConcurrentRunsKeepTheirOwnOutput) {
  auto executor = NewRealCommandExecutor(false, false);
  std::vector<std::thread> threads;
  std::vector<std::string> outputs(6);
  for (size_t i = 0; i < outputs.size(); ++i) {
    threads.emplace_back([&, i] {
      auto [ctx, cancel] = WithTimeout(Context::Background(), 30s);
      for (int round = 0; round < 5; ++round) {
        outputs[i] += executor->Execute(ctx, "sh", {"-c", "echo $0", std::to_string(i)}).result.Stdout;
      }
    });
  }
  for (auto& t : threads) t.join();
  for (size_t i = 0; i < outputs.size(); ++i) {
    const std::string line = std::to_string(i) + "\n";
    EXPECT_EQ(outputs[i], line + line + line + line + line);
  }
}

// Started programs run side by side: each of these waits for a file that the
// next one creates, so they can only all end if all run at once.
TEST(RealCommandExecutorTest, StartedProgramsRunSideBySide) {
  TempDir dir;
  RealCommandExecutor executor(false, false);
  auto [ctx, cancel] = WithTimeout(Context::Background(), 30s);
  std::vector<std::unique_ptr<StartedCommand>> started;
  const int count = 3;
  for (int i = 0; i < count; ++i) {
    const auto mine = dir.path() / std::to_string(i);
    const auto awaited = dir.path() / std::to_string((i + 1) % count);
    const std::string script = "touch " + mine.string() + "; while [ ! -e " + awaited.string() +
                               " ]; do sleep 0.01; done; echo " + std::to_string(i);
    started.push_back(executor.Start(ctx, ExecuteOptions{"sh", {"-c", script}, "", {}, Duration{0}}));
  }
  for (int i = 0; i < count; ++i) {
    const Execution run = started[i]->Finish();
    EXPECT_TRUE(run.ok()) << ErrorText(run);
    EXPECT_EQ(run.result.Stdout, std::to_string(i) + "\n");
  }
}

TEST(RealCommandExecutorTest, StartedProgramNeverFinishedIsEndedWithItsGroup) {
  TempDir dir;
  const auto pid_file = dir.path() / "pid";
  RealCommandExecutor executor(false, false);
  {
    auto started = executor.Start(Context::Background(),
                                  ExecuteOptions{"sh", {"-c", "echo $$ > " + pid_file.string() + "; sleep 100 & wait"},
                                                 "", {}, Duration{0}});
    ASSERT_TRUE(Eventually([&] { return fs::exists(pid_file) && fs::file_size(pid_file) > 0; }));
  }
  pid_t pgid = 0;
  std::ifstream(pid_file) >> pgid;
  ASSERT_GT(pgid, 0);
  EXPECT_TRUE(Eventually([&] { return ::kill(-pgid, 0) != 0 && errno == ESRCH; }));
}

// A program that cannot start, and a dry run's skipped change, are over at
// Start; Finish reports them as a direct run would.
TEST(RealCommandExecutorTest, StartOfWhatNeverRunsFinishesLikeADirectRun) {
  testing::OutputCapture capture;
  RealCommandExecutor executor(true, false);
  const ExecuteOptions missing{"nimbrel-no-such-program", {}, "", {}, Duration{0}};
  ExecuteOptions query = missing;
  query.ReadOnly = true;
  EXPECT_EQ(ErrorText(executor.Start(Context::Background(), query)->Finish()),
            ErrorText(executor.ExecuteWithOptions(Context::Background(), query)));
  const Execution skipped = executor.Start(Context::Background(), missing)->Finish();
  EXPECT_TRUE(skipped.ok());
  EXPECT_NE(capture.text().find("Would run: nimbrel-no-such-program\n"), std::string::npos);
}

// A program that traps SIGTERM and exits 0 once we end it has not done its
// work: the run fails with the ending that stopped it.
TEST(RealCommandExecutorTest, ProgramWeEndedIsNeverASuccess) {
  TempDir dir;
  const auto ready = dir.path() / "ready";
  const std::string script = "trap 'exit 0' TERM; touch " + ready.string() + "; while :; do sleep 0.05; done";
  RealCommandExecutor executor(false, false);
  {
    ExecuteOptions options{"sh", {"-c", script}, "", {}, 300ms};
    const auto run = executor.ExecuteWithOptions(Context::Background(), options);
    ASSERT_FALSE(run.ok());
    EXPECT_EQ(EndingOf(run.status.error()), Ending::kTimeLimit);
    EXPECT_EQ(ErrorText(run), "sh did not answer within 300ms");
  }
  fs::remove(ready);
  {
    auto [ctx, cancel] = WithCancel(Context::Background());
    std::thread interrupt([&, &cancel = cancel] {
      Eventually([&] { return fs::exists(ready); });
      cancel.Cancel(SignalInterruption());
    });
    const auto run = Shell(executor, script, ctx);
    interrupt.join();
    ASSERT_FALSE(run.ok());
    EXPECT_EQ(EndingOf(run.status.error()), Ending::kInterrupted);
  }
  fs::remove(ready);
  {
    auto [ctx, cancel] = WithTimeout(Context::Background(), 300ms);
    const auto run = Shell(executor, script, ctx);
    ASSERT_FALSE(run.ok());
    EXPECT_EQ(EndingOf(run.status.error()), Ending::kDeadline);
  }
}

// Runs started side by side and finished in turn: one that ended at once
// answered in time, however long the caller spent on the one before it.
TEST(RealCommandExecutorTest, ARunFinishedAfterAnotherHungOneAnsweredInTime) {
  RealCommandExecutor executor(false, false);
  ExecuteOptions hung{"sleep", {"30"}, "", {}, 300ms};
  ExecuteOptions quick{"echo", {"ok"}, "", {}, 300ms};
  auto first = executor.Start(Context::Background(), hung);
  auto second = executor.Start(Context::Background(), quick);
  const auto hung_run = first->Finish();
  EXPECT_EQ(EndingOf(hung_run.status.error()), Ending::kTimeLimit);
  const auto quick_run = second->Finish();
  ASSERT_TRUE(quick_run.ok()) << ErrorText(quick_run);
  EXPECT_EQ(quick_run.result.Stdout, "ok\n");
}

}  // namespace
}  // namespace nimbrel::shared::exec
