#include <gtest/gtest.h>

#include "prerequisites/install_dialogue.h"
#include "prerequisites/tool_groups.h"
#include "prerequisites/tool_installer.h"
#include "shared/error/outcome.h"
#include "support/output_capture.h"
#include "support/scripted_prompter.h"
#include "unit/prerequisites/tool_machine.h"

namespace nimbrel::prerequisites {
namespace {

using testing::Answer;
using testing::FakeReply;

// Every group on macOS with Homebrew there, and Git (which only the user
// installs): each tool is missing and could be installed, so the question
// is asked.
struct GroupCase {
  const char* name;
  ToolGroup (*group)(Platform);
};

ToolGroup ChartGroup(Platform platform) { return ChartTools(platform, "Memory: fine"); }

class EveryGroupTest : public ::testing::TestWithParam<GroupCase> {
 protected:
  EveryGroupTest() : guard_(&prompter_) {
    machine_.on_path = {"brew", "git"};
    machine_.platform = Platform::kMacOS;
  }
  shared::Status Check() { return CheckAndInstall(machine_.Env(), GetParam().group(Platform::kMacOS), false); }

  testing::ToolMachine machine_;
  testing::ScriptedPrompter prompter_;
  shared::ui::ScopedPrompter guard_;
  testing::OutputCapture capture_;
};

TEST_P(EveryGroupTest, DeclinedEndsWithStatusOneAfterTheInstructions) {
  prompter_.Push(Answer{false});
  const auto done = Check();
  ASSERT_FALSE(done);
  EXPECT_TRUE(shared::IsDeclined(done.error()));
  EXPECT_EQ(shared::ReportedExitCode(done.error()), 1);
  EXPECT_NE(capture_.text().find("Installation skipped. Here are manual installation instructions:"),
            std::string::npos);
}

// Ctrl+C is told by the kind of the prompt's result, never by its text.
TEST_P(EveryGroupTest, CtrlCAtTheQuestionIsPassedUpByKind) {
  // The terminal's prompt: an interruption it has dealt with on screen.
  prompter_.Push(Answer{shared::Reported(1, shared::Interrupted("^C"))});
  auto done = Check();
  ASSERT_FALSE(done);
  EXPECT_TRUE(shared::IsInterrupted(done.error()));
  EXPECT_EQ(shared::ReportedExitCode(done.error()), 1);

  // A bare interruption stays one, for main to report.
  prompter_.Push(Answer{shared::Interrupted()});
  done = Check();
  ASSERT_FALSE(done);
  EXPECT_TRUE(shared::IsInterrupted(done.error()));
  EXPECT_EQ(shared::ReportedExitCode(done.error()), -1);

  // A failure that only says "interrupted" is a failure.
  prompter_.Push(Answer{shared::Error("interrupted")});
  done = Check();
  ASSERT_FALSE(done);
  EXPECT_FALSE(shared::IsInterrupted(done.error()));
  EXPECT_EQ(done.error().message(), "failed to get user confirmation: interrupted");
  // Nothing was installed; only probes ran (git's).
  for (const std::string& line : machine_.executor->Lines()) EXPECT_NE(line.rfind("brew", 0), 0U) << line;
}

INSTANTIATE_TEST_SUITE_P(Groups, EveryGroupTest,
                         ::testing::Values(GroupCase{"Cluster", ClusterTools}, GroupCase{"Chart", ChartGroup},
                                           GroupCase{"Intercept", InterceptTools},
                                           GroupCase{"Skaffold", SkaffoldTools}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Where Homebrew cannot help, each tool is refused with the platform and
// its page.
TEST(ToolInstallerTest, RefusalsNameThePlatformAndThePage) {
  struct Case {
    Requirement row;
    std::string refusal;
  };
  const Platform linux = Platform::kLinux;
  const Platform mac = Platform::kMacOS;
  for (const auto& c : {
           Case{InterceptTools(linux).Requirements[0],
                "automatic Telepresence installation on Linux not supported. Please install from "
                "https://telepresence.io/docs/install/client"},
           Case{InterceptTools(linux).Requirements[1],
                "automatic jq installation on Linux not supported. Please install from "
                "https://jqlang.github.io/jq/download/"},
           Case{SkaffoldTools(mac).Requirements[0],
                "automatic Skaffold installation on macOS not supported. Please install from "
                "https://skaffold.dev/docs/install/#homebrew"},
           Case{ChartTools(linux, "").Requirements[1],
                "automatic Helm installation on Linux not supported. Please install from "
                "https://helm.sh/docs/intro/install/"},
           Case{MkcertRequirement(linux),
                "automatic mkcert installation on Linux not supported. Please install from "
                "https://github.com/FiloSottile/mkcert"},
           Case{DockerRequirement(mac),
                "automatic Docker installation on macOS not supported. Please install Docker Desktop from "
                "https://www.docker.com/products/docker-desktop/"},
       }) {
    SCOPED_TRACE(c.row.Name);
    testing::ToolMachine machine;
    const auto installed = InstallTool(machine.Env(), c.row, false);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().message(), c.refusal);
    EXPECT_TRUE(machine.executor->Lines().empty());
  }
}

TEST(ToolInstallerTest, DockerDesktopIsACaskOnMacOSOnly) {
  testing::ToolMachine machine;
  machine.on_path = {"brew"};
  EXPECT_FALSE(CanInstall(machine.Env(), DockerRequirement(Platform::kLinux)));
  machine.platform = Platform::kMacOS;
  // Installed is enough: its daemon need not run yet.
  machine.executor->On("docker ps", FakeReply{1, "", "daemon not running"});
  machine.executor->OnCall("brew install", [&machine](const auto&) {
    machine.on_path.insert("docker");
    return FakeReply{};
  });
  ASSERT_TRUE(InstallTool(machine.Env(), DockerRequirement(Platform::kMacOS), false));
  EXPECT_EQ(machine.executor->Lines().front(), "brew install --cask docker");
}

// What a later listing of the tools shows: the probe's first line, with
// nothing in it that could steer the terminal.
TEST(ProbeTest, CarriesTheFirstLineOfTheProbe) {
  testing::ToolMachine machine;
  machine.on_path = {"docker", "kubectl", "k3d"};
  machine.executor->On("k3d version", FakeReply{0, "k3d version v5.6.0\x1b]0;owned\x07\nk3s version v1.28\n", ""});
  machine.executor->On("docker ps", FakeReply{1, "", ""});
  const ToolGroup group = ClusterTools(Platform::kLinux);
  const auto results = ProbeAll(machine.Env(), group.Requirements);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(StateOf(group.Requirements[0], results[0]), ToolState::kNotRunning);
  EXPECT_EQ(StateOf(group.Requirements[2], results[2]), ToolState::kUsable);
  EXPECT_EQ(results[2].FirstLine, "k3d version v5.6.0]0;owned");

  machine.on_path = {};
  EXPECT_EQ(StateOf(group.Requirements[0], Probe(machine.Env(), group.Requirements[0])), ToolState::kMissing);
}

}  // namespace
}  // namespace nimbrel::prerequisites
