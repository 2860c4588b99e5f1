/*
 * Checks that Docker, kubectl and k3d are present and usable, and that a stopped Docker gets
 * started, using a fake machine, a scripted prompter and captured output. CheckClusterTools probes
 * the tools side by side, deals with missing ones first and with a stopped Docker after that. A
 * user is asked before anything is installed or started; an unattended run tries at once and fails
 * if a tool is still missing or Docker stays down. Tests must set up PATH, command replies and
 * answers before calling Check. Those that call it several times replace the executor or clear the
 * capture in between, because both keep growing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "prerequisites/cluster_tools.h"
#include "prerequisites/docker_daemon.h"
#include "shared/context/context.h"
#include "shared/error/ending.h"
#include "shared/error/outcome.h"
#include "shared/ui/prompter.h"
#include "shared/ui/style.h"
#include "support/output_capture.h"
#include "support/scripted_prompter.h"
#include "unit/prerequisites/tool_machine.h"

namespace nimbrel::prerequisites {
namespace {

using testing::Answer;
using testing::FakeExecutor;
using testing::FakeReply;
using Lines = std::vector<std::string>;

// The machine behaves as Linux with a terminal unless a test changes it. Commands without a
// scripted reply succeed, so only failures need to be set up.
class ClusterToolsTest : public ::testing::Test {
 protected:
  // All three tools are present but brew is not, so by default nothing can be installed.
  ClusterToolsTest() : prompter_guard_(&prompter_) { machine_.on_path = {"docker", "kubectl", "k3d"}; }

  shared::Status Check(bool non_interactive = false) { return CheckClusterTools(machine_.Env(), non_interactive); }
  // Docker is installed but its daemon does not answer. The reply lives in the executor, so this
  // must be called again whenever a test replaces it.
  void DockerStopped() { machine_.executor->On("docker ps", {1, "", "Cannot connect to the Docker daemon"}); }

  // Colour codes are removed first, since they could split a phrase. The search covers everything
  // since the last capture_.clear(), so a test with several runs has to clear before looking for
  // what must be absent.
  [[nodiscard]] bool Printed(std::string_view text) const {
    return shared::ui::StripAnsi(capture_.text()).find(text) != std::string::npos;
  }

  testing::ToolMachine machine_;
  testing::ScriptedPrompter prompter_;
  testing::OutputCapture capture_;
  // Last in the list because it holds the address of prompter_ and must be destroyed before it.
  shared::ui::ScopedPrompter prompter_guard_;
};

// The checks run side by side: their order of calls is not fixed.
Lines Sorted(Lines lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// How a refusal ends the command: status 1, already reported.
int EndedWith(const shared::Status& done) { return done ? 0 : shared::ReportedExitCode(done.error()); }

// One probe for each tool and nothing else. kubectl is asked for its client version only, as no
// cluster need exist yet.
TEST_F(ClusterToolsTest, AllPresentIsSilent) {
  ASSERT_TRUE(Check());
  EXPECT_EQ(capture_.text(), "");
  EXPECT_TRUE(prompter_.asked.empty());
  EXPECT_EQ(Sorted(machine_.executor->Lines()), (Lines{"docker ps", "k3d version", "kubectl version --client"}));
}

TEST_F(ClusterToolsTest, EveryToolIsCheckedEvenAfterAFailure) {
  DockerStopped();
  machine_.executor->On("k3d version", {1, "", ""});
  machine_.on_path = {"docker", "k3d"};
  EXPECT_FALSE(Check(/*non_interactive=*/true));
  // kubectl is not on PATH, so it is never started; k3d failing its probe
  // is missing like kubectl, Docker on PATH is only stopped.
  for (const std::string& line : machine_.executor->Lines()) EXPECT_EQ(line.rfind("kubectl", 0), std::string::npos);
  // Docker is not in the list even though its probe failed, because it is on PATH and needs
  // starting, not installing.
  EXPECT_TRUE(Printed("Missing Prerequisites: kubectl, k3d"));
}

// After a no, the check explains how to start Docker by hand. Both the system service and Docker
// Desktop are shown, and no Windows path on Linux.
TEST_F(ClusterToolsTest, DockerStoppedInteractiveDeclined) {
  DockerStopped();
  prompter_.Push(Answer{false});
  const auto done = Check();
  EXPECT_EQ(EndedWith(done), 1);
  EXPECT_TRUE(shared::IsDeclined(done.error()));
  EXPECT_EQ(prompter_.asked, (Lines{"confirm: Would you like me to start Docker for you?"}));
  EXPECT_TRUE(Printed("Docker is not running."));
  EXPECT_TRUE(Printed("Please start Docker manually and try again:"));
  EXPECT_TRUE(Printed("  sudo systemctl start docker"));
  EXPECT_TRUE(Printed("  systemctl --user start docker-desktop"));
  EXPECT_FALSE(Printed("C:\\"));
}

TEST_F(ClusterToolsTest, DockerStoppedInteractiveStartedAndUp) {
  machine_.executor->On("docker ps", {1, "", ""}, 3);  // the check, then two waiting rounds
  prompter_.Push(Answer{true});
  ASSERT_TRUE(Check());
  // docker ps fails three times: once in the check and once in each of two rounds. The fourth call
  // succeeds, which makes two sleeps.
  EXPECT_EQ(machine_.sleeps, 2);
  EXPECT_TRUE(Printed("Docker started successfully"));
  // Entries 0 to 2 are the three probes, so index 3 is the first command after the user agreed.
  EXPECT_EQ(machine_.executor->Lines().at(3), "systemctl --user start docker-desktop");
}

TEST_F(ClusterToolsTest, DockerStoppedInteractiveFailures) {
  {
    SCOPED_TRACE("launch fails");
    DockerStopped();
    // The short key catches both the user and the system form of the command, so the fallback
    // fails as well. The message quotes the second one.
    machine_.executor->On("systemctl", {1, "", ""});
    prompter_.Push(Answer{true});
    EXPECT_EQ(EndedWith(Check()), 1);
    EXPECT_TRUE(Printed("Failed to start Docker: failed to start Docker: command failed: systemctl start docker"));
    EXPECT_TRUE(Printed("Please start Docker Desktop manually and try again."));
  }
  {
    SCOPED_TRACE("never comes up");
    // A new executor drops the systemctl failure from the block above, so the start now succeeds
    // while docker ps keeps failing.
    machine_.executor = std::make_shared<FakeExecutor>();
    DockerStopped();
    prompter_.Push(Answer{true});
    EXPECT_EQ(EndedWith(Check()), 1);
    // The counter is not reset between the blocks, so an exact match also shows that the failed
    // launch above did not wait at all.
    EXPECT_EQ(machine_.sleeps, kDockerWaitRounds);
    EXPECT_TRUE(Printed("Docker failed to start"));
  }
}

// Unattended, nobody can start Docker later: a Docker still down after the
// attempt ends the check, instead of failing the cluster step.
TEST_F(ClusterToolsTest, DockerStoppedNonInteractiveFailsWhenItStaysDown) {
  DockerStopped();
  auto done = Check(/*non_interactive=*/true);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message(), "Docker is not running: timeout waiting for Docker to start");
  EXPECT_TRUE(prompter_.asked.empty());
  // The wait is bounded. With docker ps failing for good, every round is used up and the check
  // then gives up.
  EXPECT_EQ(machine_.sleeps, kDockerWaitRounds);
  EXPECT_TRUE(Printed("Attempting to start Docker automatically (non-interactive mode)..."));
  EXPECT_TRUE(Printed("Docker failed to start automatically"));

  // Added to the same executor, where docker ps still fails. Now the start command itself fails,
  // which gives a different error from the timeout.
  machine_.executor->On("systemctl", {1, "", ""});
  // Cleared so that the checks below see this run alone.
  capture_.clear();
  done = Check(/*non_interactive=*/true);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message().rfind("could not start Docker automatically: failed to start Docker: ", 0), 0U)
      << done.error().message();
  EXPECT_FALSE(Printed("Continuing anyway"));

  machine_.executor = std::make_shared<FakeExecutor>();
  // Two failures and then success: the check finds Docker down, the first round still does, the
  // next finds it up, and the unattended run passes.
  machine_.executor->On("docker ps", {1, "", ""}, 2);  // the check, then one waiting round
  capture_.clear();
  ASSERT_TRUE(Check(/*non_interactive=*/true));
  EXPECT_TRUE(Printed("Docker started successfully"));
}

// Ctrl+C while Docker is being started ends the check there, in either
// mode: no second start command, no warning, nothing more said.
TEST_F(ClusterToolsTest, CtrlCWhileStartingDockerEndsTheCheck) {
  for (const bool non_interactive : {true, false}) {
    SCOPED_TRACE(non_interactive ? "non-interactive" : "interactive");
    machine_.executor = std::make_shared<FakeExecutor>();
    DockerStopped();
    // An ordinary failure of this command leads to the fallback "systemctl start docker". An
    // interruption must not, or Ctrl+C would start a second attempt.
    machine_.executor->On("systemctl --user start docker-desktop", {.interrupted = true});
    // Only the interactive run asks before it starts Docker, so only that run needs an answer.
    if (!non_interactive) prompter_.Push(Answer{true});
    capture_.clear();
    const auto done = Check(non_interactive);
    ASSERT_FALSE(done);
    EXPECT_TRUE(shared::IsCancellation(done.error())) << done.error().message();
    // A refusal that was already reported gives 1. Here it is -1, as a cancellation is no such
    // refusal.
    EXPECT_EQ(shared::ReportedExitCode(done.error()), -1);
    const auto lines = machine_.executor->Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "systemctl start docker"), 0);
    EXPECT_FALSE(Printed("Could not start Docker"));
    EXPECT_FALSE(Printed("Failed to start Docker"));
    EXPECT_FALSE(Printed("Continuing anyway"));
  }
}

// A probe that hangs or cannot start says nothing about the tool: it is
// named as what it is, in either mode, and nothing is installed or started.
TEST_F(ClusterToolsTest, AProbeThatSaysNothingIsNamedNotTakenForMissing) {
  // message is the whole expected error, so each row also fixes how the probe is named: the full
  // command for a hang, the program alone when it could not be started.
  struct Case {
    const char* name;
    const char* probe;
    FakeReply reply;
    std::string message;
  };
  for (const Case& c : {
           Case{"docker hangs", "docker ps", {.hangs = true}, "docker ps did not answer within 30s"},
           Case{"k3d hangs", "k3d version", {.hangs = true}, "k3d version did not answer within 30s"},
           Case{"docker cannot start",
                "docker ps",
                {.not_started = "fork/exec /usr/bin/docker: no such file or directory"},
                "docker cannot be run: fork/exec /usr/bin/docker: no such file or directory"},
       }) {
    for (const bool non_interactive : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (non_interactive ? ", non-interactive" : ", interactive"));
      machine_.executor = std::make_shared<FakeExecutor>();
      machine_.executor->On(c.probe, c.reply);
      // brew is on PATH, so an offer to install would be possible. That no question comes is
      // therefore due to the unclear probe.
      machine_.on_path = {"docker", "kubectl", "k3d", "brew"};
      capture_.clear();
      const auto done = Check(non_interactive);
      ASSERT_FALSE(done);
      EXPECT_EQ(done.error().message(), c.message);
      // A probe that hangs ends as an ordinary failure here, with the 30s limit given only in the
      // text.
      EXPECT_EQ(shared::EndingOf(done.error()), shared::Ending::kFailed);
      EXPECT_TRUE(prompter_.asked.empty());
      // The other two probes still run, and neither brew nor systemctl follows them.
      EXPECT_EQ(machine_.executor->Lines().size(), 3U);  // the probes alone
      EXPECT_FALSE(Printed("not running"));
      EXPECT_FALSE(Printed("Missing Prerequisites"));
    }
  }
}

// With Homebrew the tools can be installed: the question is asked, and an
// accepted installation runs `brew install`.
TEST_F(ClusterToolsTest, MissingKubectlWithHomebrewAccepted) {
  // Answers are queued before Check, which takes them in the order in which it asks.
  prompter_.Push(Answer{true});
  machine_.executor->On("brew install kubectl", {1, "", "no bottle"});
  machine_.on_path = {"docker", "k3d", "brew"};
  const auto done = Check();
  ASSERT_FALSE(done);
  // The accepted installation fails, and the error begins with the tool and then the command that
  // was run.
  EXPECT_EQ(done.error().message().rfind("failed to install kubectl: brew install kubectl: ", 0), 0U)
      << done.error().message();
  EXPECT_EQ(prompter_.asked, (Lines{"confirm: Would you like me to install them automatically?"}));
  EXPECT_TRUE(Printed("Missing Prerequisites: kubectl"));
  EXPECT_TRUE(Printed("Starting installation of 1 tool(s): kubectl"));
  EXPECT_TRUE(Printed("[1/1] Installing kubectl..."));
  // brew is the last command: after a failure there is no second look at the tools.
  EXPECT_NE(machine_.executor->Lines().back().find("brew install kubectl"), std::string::npos);
}

TEST_F(ClusterToolsTest, InstalledWithHomebrewIsCheckedAgain) {
  prompter_.Push(Answer{true});
  // Putting k3d on PATH imitates what brew would do, so that the second look can find it.
  machine_.executor->OnCall("brew install k3d", [this](const auto&) {
    machine_.on_path.insert("k3d");
    return FakeReply{};
  });
  machine_.on_path = {"docker", "kubectl", "brew"};
  ASSERT_TRUE(Check());
  EXPECT_TRUE(Printed("k3d installed successfully"));
  EXPECT_TRUE(Printed("All missing tools installed successfully!"));
  // k3d was not on PATH at first and so was not probed then. This last line can only come from the
  // look after the installation.
  EXPECT_EQ(machine_.executor->Lines().back(), "k3d version");
}

// Where nothing could install the tools, or nobody can answer, the question
// would only lead to a refusal: the instructions come at once.
TEST_F(ClusterToolsTest, NoQuestionWithoutAnInstallerOrATerminal) {
  // Each row has something missing and one reason why asking is pointless: no installer, no
  // terminal, or a tool that Homebrew does not supply on Linux.
  struct Case {
    const char* name;
    std::set<std::string> on_path;
    bool interactive;
  };
  for (const auto& c :
       {Case{"no Homebrew", {"docker", "k3d"}, true}, Case{"no terminal", {"docker", "k3d", "brew"}, false},
        Case{"Docker cannot come from Homebrew on Linux", {"kubectl", "k3d", "brew"}, true}}) {
    SCOPED_TRACE(c.name);
    capture_.clear();
    machine_.on_path = c.on_path;
    machine_.interactive = c.interactive;
    const auto done = Check();
    EXPECT_EQ(EndedWith(done), 1);
    // Nobody said no: nothing here could install them.
    EXPECT_EQ(shared::EndingOf(done.error()), shared::Ending::kFailed);
    EXPECT_TRUE(prompter_.asked.empty());
    EXPECT_TRUE(Printed("Installation skipped. Here are manual installation instructions:"));
  }
  // The same rule for a Docker that is only stopped: without a terminal the offer to start it is
  // left out and the manual steps are printed.
  DockerStopped();
  capture_.clear();
  machine_.on_path = {"docker", "kubectl", "k3d"};
  machine_.interactive = false;
  EXPECT_EQ(EndedWith(Check()), 1);
  EXPECT_TRUE(prompter_.asked.empty());
  EXPECT_TRUE(Printed("Please start Docker manually and try again:"));
}

// Unattended, a tool the cluster needs that could not be installed ends the
// check: going on would only fail the cluster step.
TEST_F(ClusterToolsTest, MissingToolsNonInteractiveStopAtTheFirstAndFail) {
  machine_.on_path = {"docker"};
  const auto done = Check(/*non_interactive=*/true);
  ASSERT_FALSE(done);
  // The installation stopped at kubectl, yet k3d is named too, because the error lists all that is
  // still missing and not just what was tried.
  EXPECT_EQ(done.error().message(), "missing prerequisites: kubectl, k3d");
  EXPECT_TRUE(Printed("Missing Prerequisites: kubectl, k3d"));
  EXPECT_TRUE(Printed("Auto-installing prerequisites (non-interactive mode)..."));
  EXPECT_TRUE(Printed("[1/2] Installing kubectl..."));
  // k3d would be the second of two. It is not attempted once kubectl has failed.
  EXPECT_FALSE(Printed("[2/2]"));
  EXPECT_TRUE(Printed("Failed to install some prerequisites: failed to install kubectl: "));
  EXPECT_FALSE(Printed("Continuing anyway"));
}

// On macOS Homebrew can supply Docker, so the offer is made. The question is the one about
// installing, since there is no Docker yet that could be started.
TEST_F(ClusterToolsTest, MissingDockerIsAToolNotAStart) {
  prompter_.Push(Answer{false});
  machine_.on_path = {"kubectl", "k3d", "brew"};
  machine_.platform = Platform::kMacOS;
  EXPECT_EQ(EndedWith(Check()), 1);
  EXPECT_EQ(prompter_.asked, (Lines{"confirm: Would you like me to install them automatically?"}));
  EXPECT_TRUE(Printed("Missing Prerequisites: Docker"));
  // The manual table: all three tools, whichever are missing.
  EXPECT_TRUE(Printed("Installation skipped. Here are manual installation instructions:"));
  // Taken without colours once, so that the rows can be searched as plain text.
  const std::string table = shared::ui::StripAnsi(capture_.text());
  for (const std::string_view row : {"Tool", "Installation Instructions", "Install Docker Desktop from",
                                     "Download from https://kubernetes.io/docs/tasks/tools/install-kubectl-macos/",
                                     "Download from https://github.com/k3d-io/k3d/releases"}) {
    EXPECT_NE(table.find(row), std::string::npos) << row;
  }
  // choco belongs to Windows and must not turn up in the macOS instructions.
  EXPECT_EQ(table.find("choco"), std::string::npos);
  EXPECT_EQ(table.find("Docker: "), std::string::npos);  // split at ": " into two columns
}

TEST_F(ClusterToolsTest, MissingToolComesBeforeStoppedDocker) {
  DockerStopped();
  machine_.on_path = {"docker", "k3d", "brew"};
  // kubectl really arrives, so the check can move on to Docker. It still returns false at the end
  // because docker ps keeps failing.
  machine_.executor->OnCall("brew install kubectl", [this](const auto&) {
    machine_.on_path.insert("kubectl");
    return FakeReply{};
  });
  EXPECT_FALSE(Check(/*non_interactive=*/true));
  const std::string text = capture_.text();
  // The order matters to the reader of the output: what must be installed is told before what must
  // be started.
  EXPECT_LT(text.find("Missing Prerequisites: kubectl"), text.find("Docker is not running."));
}

TEST_F(ClusterToolsTest, PromptFailureIsWrapped) {
  // An error from the prompter is not an answer. It is passed on with a prefix and not taken for a
  // no.
  prompter_.Push(Answer{shared::Error("the terminal closed")});
  machine_.on_path = {"docker", "brew"};
  const auto done = Check();
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message(), "failed to get user confirmation: the terminal closed");

  // With all tools present and Docker stopped, the other question is reached. It has its own
  // prefix, so the two failures can be told apart.
  prompter_.Push(Answer{shared::Error("the terminal closed")});
  DockerStopped();
  machine_.on_path = {"docker", "kubectl", "k3d"};
  const auto start = Check();
  ASSERT_FALSE(start);
  EXPECT_EQ(start.error().message(), "failed to get Docker start confirmation: the terminal closed");
}

// Without Homebrew each tool is refused with its page; non-interactive mode
// reports the refusal and stops there.
TEST_F(ClusterToolsTest, RefusalsWithoutHomebrew) {
  struct Case {
    std::set<std::string> on_path;
    std::string refusal;
  };
  // Each row leaves out one tool and carries the refusal expected for it, including the page to
  // install it from.
  for (const auto& c : {
           Case{{"kubectl", "k3d"},
                "failed to install Docker: automatic Docker installation on Linux not supported. Please install Docker "
                "from https://docs.docker.com/engine/install/"},
           Case{{"docker", "k3d"},
                "failed to install kubectl: automatic kubectl installation on Linux not supported. Please install "
                "from https://kubernetes.io/docs/tasks/tools/install-kubectl-linux/"},
           Case{{"docker", "kubectl"},
                "failed to install k3d: automatic k3d installation on Linux not supported. Please install from "
                "https://k3d.io/v5.4.6/#installation"},
       }) {
    SCOPED_TRACE(c.refusal);
    capture_.clear();
    machine_.on_path = c.on_path;
    const auto done = Check(/*non_interactive=*/true);
    ASSERT_FALSE(done);
    // The returned error only says what is missing. The refusal with its page is in the output,
    // which the next check covers.
    EXPECT_EQ(done.error().message().rfind("missing prerequisites: ", 0), 0U);
    EXPECT_TRUE(Printed("Failed to install some prerequisites: " + c.refusal));
  }
  // The executor was kept across all rows, so this covers the three runs together.
  for (const std::string& line : machine_.executor->Lines()) EXPECT_EQ(line.find("brew"), std::string::npos);
}

TEST_F(ClusterToolsTest, StartDockerPerPlatform) {
  // Only the user form fails. StartDocker then tries the system service, and that success is
  // enough for the whole call.
  machine_.executor->On("systemctl --user", {1, "", ""});
  ASSERT_TRUE(StartDocker(machine_.Env()));
  EXPECT_EQ(machine_.executor->Lines(), (Lines{"systemctl --user start docker-desktop", "systemctl start docker"}));

  machine_.executor = std::make_shared<FakeExecutor>();
  // The empty key matches every command, so both attempts fail. The error reported is that of the
  // last one.
  machine_.executor->On("", {1, "", ""});
  const auto failed = StartDocker(machine_.Env());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(),
            "failed to start Docker: command failed: systemctl start docker (exit code: 1): exit status 1");

  machine_.executor = std::make_shared<FakeExecutor>();
  // macOS has a single way to start Docker and no fallback, hence one line.
  machine_.platform = Platform::kMacOS;
  ASSERT_TRUE(StartDocker(machine_.Env()));
  EXPECT_EQ(machine_.executor->Lines(), (Lines{"open -a Docker"}));
}

}  // namespace
}  // namespace nimbrel::prerequisites
