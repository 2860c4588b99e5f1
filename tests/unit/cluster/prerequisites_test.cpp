/*
 * Exercises the checks for Docker, kubectl and k3d, and what the installer does when one is absent
 * or Docker is stopped, with a user present and without. The fixture builds an environment whose
 * program lookup, command execution and sleeping are replaced, so no real tool starts and no time
 * is spent waiting. A test scripts command replies and prompt answers first, then runs the
 * installer and compares the commands started, the questions asked, the text printed and the
 * number of sleeps. Executor, prompter, captured output and sleep counter belong to the fixture,
 * so several runs in one test share them unless they are reset.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "cluster/prerequisites/docker.h"
#include "cluster/prerequisites/installer.h"
#include "cluster/prerequisites/prerequisite_checker.h"
#include "cluster/prerequisites/tool_installers.h"
#include "shared/error/outcome.h"
#include "support/fake_executor.h"
#include "support/output_capture.h"
#include "support/scripted_prompter.h"
#include "shared/ui/prompter.h"
#include "shared/ui/style.h"

namespace nimbrel::cluster {
namespace {

using testing::Answer;
using testing::FakeExecutor;
using testing::FakeReply;
using Lines = std::vector<std::string>;

constexpr std::string_view kKubectlRefusal =
    "automatic kubectl installation on Linux not supported. Please install from "
    "https://kubernetes.io/docs/tasks/tools/install-kubectl-linux/";

// A machine with some programs on PATH, a scripted executor, and a clock
// that only records.
class PrerequisitesTest : public ::testing::Test {
 protected:
  PrerequisitesTest() : capture_(), prompter_guard_(&prompter_) {}

  // The environment keeps the executor that executor_ points to at this moment. Replies may still
  // be scripted on it afterwards, but a test that replaces executor_ must call Env() again for the
  // new one to be used.
  ToolEnvironment Env(std::set<std::string> on_path = {"docker", "kubectl", "k3d"}) {
    ToolEnvironment env;
    env.executor = executor_;
    // on_path is captured by value because the lambda is called long after this function has
    // returned.
    env.look_path = [on_path](const std::string& name) -> std::optional<std::string> {
      if (!on_path.contains(name)) return std::nullopt;
      return "/usr/bin/" + name;
    };
    env.sleep = [this](shared::Duration) { ++sleeps_; };
    return env;
  }

  // Docker is installed but its daemon does not answer, which the installer treats differently
  // from a docker program that is absent from PATH.
  void DockerStopped() { executor_->On("docker ps", {1, "", "Cannot connect to the Docker daemon"}); }

  // Colour codes are stripped first, since a code in the middle of a phrase would make the search
  // miss it.
  [[nodiscard]] bool Printed(std::string_view text) const {
    return shared::ui::StripAnsi(capture_.text()).find(text) != std::string::npos;
  }

  std::shared_ptr<FakeExecutor> executor_ = std::make_shared<FakeExecutor>();
  testing::ScriptedPrompter prompter_;
  testing::OutputCapture capture_;
  // Declared after prompter_ and so destroyed before it: the guard is gone by the time the
  // prompter it was given dies.
  shared::ui::ScopedPrompter prompter_guard_;
  int sleeps_ = 0;
};

// The checks run side by side: their order of calls is not fixed.
Lines Sorted(Lines lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// How a refusal ends the command: status 1, already reported.
int EndedWith(const shared::Status& done) { return done ? 0 : shared::ReportedExitCode(done.error()); }

TEST_F(PrerequisitesTest, AllPresentIsSilent) {
  ASSERT_TRUE(NewInstaller(Env()).CheckAndInstall());
  EXPECT_EQ(capture_.text(), "");
  EXPECT_TRUE(prompter_.asked.empty());
  EXPECT_EQ(Sorted(executor_->Lines()), (Lines{"docker ps", "k3d version", "kubectl version --client"}));
}

TEST_F(PrerequisitesTest, CheckAllChecksEveryToolEvenAfterAFailure) {
  DockerStopped();
  executor_->On("k3d version", {1, "", ""});
  // Three kinds of failure at once: Docker's daemon is down, kubectl is not on PATH, and k3d exits
  // with 1. The failing names are compared unsorted, so their order must stay fixed although the
  // checks run side by side.
  const auto env = Env({"docker", "k3d"});
  const auto [ok, failing] = NewPrerequisiteChecker(env).CheckAll();
  EXPECT_FALSE(ok);
  EXPECT_EQ(failing, (Lines{"Docker", "kubectl", "k3d"}));
  // kubectl is not on PATH, so it is never started.
  EXPECT_EQ(Sorted(executor_->Lines()), (Lines{"docker ps", "k3d version"}));
}

TEST_F(PrerequisitesTest, DockerStoppedInteractiveDeclined) {
  DockerStopped();
  // One answer is enough: after a refusal the installer prints the manual steps and asks nothing
  // more.
  prompter_.Push(Answer{false});
  EXPECT_EQ(EndedWith(NewInstaller(Env()).CheckAndInstall()), 1);
  EXPECT_EQ(prompter_.asked, (Lines{"confirm: Would you like me to start Docker for you?"}));
  EXPECT_TRUE(Printed("Docker is not running."));
  EXPECT_TRUE(Printed("Please start Docker manually and try again:"));
  EXPECT_TRUE(Printed("  sudo systemctl start docker"));
  EXPECT_TRUE(Printed("  systemctl --user start docker-desktop"));
  // The Linux instructions must not include the Windows path.
  EXPECT_FALSE(Printed("C:\\"));
}

TEST_F(PrerequisitesTest, DockerStoppedInteractiveStartedAndUp) {
  executor_->On("docker ps", {1, "", ""}, 3);  // the check, then two waiting rounds
  prompter_.Push(Answer{true});
  ASSERT_TRUE(NewInstaller(Env()).CheckAndInstall());
  // A sleep follows each failed round. The scripted failure is used up by the check and two
  // rounds, so the third round finds Docker up and ends the wait without sleeping: 2 sleeps, not
  // 3.
  EXPECT_EQ(sleeps_, 2);
  EXPECT_TRUE(Printed("Docker started successfully"));
  const Lines lines = executor_->Lines();
  // Indexes 0 to 2 are the three checks, in no fixed order; the first start attempt therefore
  // comes at index 3.
  EXPECT_EQ(lines.at(3), "systemctl --user start docker-desktop");
}

TEST_F(PrerequisitesTest, DockerStoppedInteractiveFailures) {
  {
    SCOPED_TRACE("launch fails");
    DockerStopped();
    // Matches the user-level start and the system-level one alike, so both attempts fail and the
    // message names the last, `systemctl start docker`.
    executor_->On("systemctl", {1, "", ""});
    prompter_.Push(Answer{true});
    EXPECT_EQ(EndedWith(NewInstaller(Env()).CheckAndInstall()), 1);
    EXPECT_TRUE(Printed("Failed to start Docker: failed to start Docker: command failed: systemctl start docker"));
    EXPECT_TRUE(Printed("Please start Docker Desktop manually and try again."));
  }
  {
    SCOPED_TRACE("never comes up");
    // A fresh executor drops the scripted systemctl failure, so the launch now succeeds and the
    // wait begins.
    executor_ = std::make_shared<FakeExecutor>();
    DockerStopped();
    prompter_.Push(Answer{true});
    EXPECT_EQ(EndedWith(NewInstaller(Env()).CheckAndInstall()), 1);
    // sleeps_ was not reset between the blocks. That it equals one full wait also shows that the
    // failed launch above went straight to its report without waiting.
    EXPECT_EQ(sleeps_, kDockerWaitRounds);
    EXPECT_TRUE(Printed("Docker failed to start"));
  }
}

TEST_F(PrerequisitesTest, DockerStoppedNonInteractiveNeverFails) {
  DockerStopped();
  ASSERT_TRUE(NewInstaller(Env()).CheckAndInstallNonInteractive(true));
  EXPECT_TRUE(prompter_.asked.empty());
  EXPECT_EQ(sleeps_, kDockerWaitRounds);
  EXPECT_TRUE(Printed("Attempting to start Docker automatically (non-interactive mode)..."));
  EXPECT_TRUE(Printed("Docker failed to start automatically"));
  EXPECT_TRUE(Printed("Please ensure Docker is running before cluster operations."));

  // The docker ps failure scripted earlier still applies. Adding a systemctl failure moves this
  // second run from "started but never up" to "could not be started", and both still return
  // success.
  executor_->On("systemctl", {1, "", ""});
  capture_.clear();
  ASSERT_TRUE(NewInstaller(Env()).CheckAndInstallNonInteractive(true));
  EXPECT_TRUE(Printed("Could not start Docker automatically: failed to start Docker: "));
  EXPECT_TRUE(Printed("Docker must be started manually. Continuing anyway..."));
}

// With Homebrew the tools can be installed: the question is asked, and an
// accepted installation runs `brew install`.
TEST_F(PrerequisitesTest, MissingKubectlWithHomebrewAccepted) {
  prompter_.Push(Answer{true});
  executor_->On("brew install kubectl", {1, "", "no bottle"});
  const auto done = NewInstaller(Env({"docker", "k3d", "brew"})).CheckAndInstall();
  ASSERT_FALSE(done);
  // rfind with position 0 is a starts-with test; the text after the prefix comes from the failed
  // command and is left open.
  EXPECT_EQ(done.error().message().rfind("failed to install kubectl: brew install kubectl: ", 0), 0U)
      << done.error().message();
  EXPECT_EQ(prompter_.asked, (Lines{"confirm: Would you like me to install them automatically?"}));
  EXPECT_TRUE(Printed("Missing Prerequisites: kubectl"));
  EXPECT_TRUE(Printed("Starting installation of 1 tool(s): kubectl"));
  EXPECT_TRUE(Printed("[1/1] Installing kubectl..."));
  // Being the last line also shows that nothing else was started once brew had failed.
  EXPECT_NE(executor_->Lines().back().find("brew install kubectl"), std::string::npos);
}

// Where nothing could install the tools, or nobody can answer, the question
// would only lead to a refusal: the instructions come at once.
TEST_F(PrerequisitesTest, NoQuestionWithoutAnInstallerOrATerminal) {
  struct Case {
    const char* name;
    std::set<std::string> on_path;
    bool interactive;
  };
  // No answer is pushed for these cases, since reaching the prompter would already be wrong. In
  // the third case brew is present, but the missing tool is Docker, which brew does not provide on
  // Linux.
  for (const auto& c : {Case{"no Homebrew", {"docker", "k3d"}, true},
                        Case{"no terminal", {"docker", "k3d", "brew"}, false},
                        Case{"Docker cannot come from Homebrew on Linux", {"kubectl", "k3d", "brew"}, true}}) {
    SCOPED_TRACE(c.name);
    capture_.clear();
    auto env = Env(c.on_path);
    env.interactive = c.interactive;
    EXPECT_EQ(EndedWith(NewInstaller(env).CheckAndInstall()), 1);
    EXPECT_TRUE(prompter_.asked.empty());
    EXPECT_TRUE(Printed("Installation skipped. Here are manual installation instructions:"));
  }
  // The same rule for a stopped Docker: all three tools are on PATH now, so the instructions are
  // about starting it, not about installing.
  DockerStopped();
  capture_.clear();
  auto env = Env();
  env.interactive = false;
  EXPECT_EQ(EndedWith(NewInstaller(env).CheckAndInstall()), 1);
  EXPECT_TRUE(prompter_.asked.empty());
  EXPECT_TRUE(Printed("Please start Docker manually and try again:"));
}

TEST_F(PrerequisitesTest, MissingToolsNonInteractiveStopAtTheFirstAndContinue) {
  // Neither missing tool can be installed, as brew is not on PATH. kubectl is tried first and
  // refused, which ends the loop before k3d, yet the call still returns success.
  ASSERT_TRUE(NewInstaller(Env({"docker"})).CheckAndInstallNonInteractive(true));
  EXPECT_TRUE(Printed("Missing Prerequisites: kubectl, k3d"));
  EXPECT_TRUE(Printed("Auto-installing prerequisites (non-interactive mode)..."));
  EXPECT_TRUE(Printed("[1/2] Installing kubectl..."));
  EXPECT_FALSE(Printed("[2/2]"));
  EXPECT_TRUE(Printed("Failed to install some prerequisites: failed to install kubectl: "));
  EXPECT_TRUE(Printed("Continuing anyway (non-interactive mode)..."));
}

TEST_F(PrerequisitesTest, MissingDockerIsAToolNotAStart) {
  prompter_.Push(Answer{false});
  auto mac = Env({"kubectl", "k3d", "brew"});
  // On macOS brew can supply Docker, so the question is asked. With the same programs on PATH,
  // Linux goes straight to the instructions.
  mac.platform = Platform::kMacOS;
  EXPECT_EQ(EndedWith(NewInstaller(mac).CheckAndInstall()), 1);
  EXPECT_EQ(prompter_.asked, (Lines{"confirm: Would you like me to install them automatically?"}));
  EXPECT_TRUE(Printed("Missing Prerequisites: Docker"));
  // The manual table: all three tools, whichever are missing.
  EXPECT_TRUE(Printed("Installation skipped. Here are manual installation instructions:"));
  const std::string table = shared::ui::StripAnsi(capture_.text());
  for (const std::string_view row : {"Tool", "Installation Instructions",
                                     "Install Docker Desktop from",
                                     "Download from https://kubernetes.io/docs/tasks/tools/install-kubectl-macos/",
                                     "Download from https://github.com/k3d-io/k3d/releases"}) {
    EXPECT_NE(table.find(row), std::string::npos) << row;
  }
  EXPECT_EQ(table.find("choco"), std::string::npos);
  EXPECT_EQ(table.find("Docker: "), std::string::npos);  // split at ": " into two columns
}

TEST_F(PrerequisitesTest, MissingToolComesBeforeStoppedDocker) {
  DockerStopped();
  ASSERT_TRUE(NewInstaller(Env({"docker", "k3d"})).CheckAndInstallNonInteractive(true));
  // Both problems exist here, and the failed kubectl installation does not stop the run from going
  // on to Docker. Comparing the two positions in the output gives their order.
  const std::string text = capture_.text();
  EXPECT_LT(text.find("Missing Prerequisites: kubectl"), text.find("Docker is not running."));
}

TEST_F(PrerequisitesTest, PromptFailureIsWrapped) {
  // The answer carries an error in place of a choice. With brew on PATH and tools missing, the
  // question is really asked, so the error surfaces there and is returned with a prefix, not
  // turned into a printed refusal.
  prompter_.Push(Answer{shared::Error("the terminal closed")});
  const auto done = NewInstaller(Env({"docker", "brew"})).CheckAndInstall();
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message(), "failed to get user confirmation: the terminal closed");
}

TEST_F(PrerequisitesTest, InstallersRefuseWithoutHomebrew) {
  // The default PATH has no brew, so each installer refuses on its own, before it starts any
  // command.
  const auto env = Env();
  EXPECT_EQ(DockerInstaller(env).Install().error().message(),
            "automatic Docker installation on Linux not supported. Please install Docker from "
            "https://docs.docker.com/engine/install/");
  EXPECT_EQ(KubectlInstaller(env).Install().error().message(), kKubectlRefusal);
  EXPECT_EQ(K3dInstaller(env).Install().error().message(),
            "automatic k3d installation on Linux not supported. Please install from https://k3d.io/v5.4.6/#installation");
  EXPECT_TRUE(executor_->Lines().empty());
}

TEST_F(PrerequisitesTest, StartDockerPerPlatform) {
  // Only the user-level start of Docker Desktop fails, so the system service is tried second and
  // its success is the result.
  executor_->On("systemctl --user", {1, "", ""});
  ASSERT_TRUE(StartDocker(Env()));
  EXPECT_EQ(executor_->Lines(), (Lines{"systemctl --user start docker-desktop", "systemctl start docker"}));

  executor_ = std::make_shared<FakeExecutor>();
  executor_->On("", {1, "", ""});
  const auto failed = StartDocker(Env());
  ASSERT_FALSE(failed);
  // When both attempts fail, the error describes the second one only.
  EXPECT_EQ(failed.error().message(),
            "failed to start Docker: command failed: systemctl start docker (exit code: 1): exit status 1");

  executor_ = std::make_shared<FakeExecutor>();
  auto mac = Env();
  mac.platform = Platform::kMacOS;
  // macOS has a single way to start Docker, with no fallback after it.
  ASSERT_TRUE(StartDocker(mac));
  EXPECT_EQ(executor_->Lines(), (Lines{"open -a Docker"}));
}

}  // namespace
}  // namespace nimbrel::cluster
