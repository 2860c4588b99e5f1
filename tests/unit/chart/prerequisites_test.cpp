#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chart/prerequisites/installer.h"
#include "chart/prerequisites/memory_checker.h"
#include "chart/prerequisites/prerequisite_checker.h"
#include "chart/prerequisites/tool_checkers.h"
#include "shared/error/outcome.h"
#include "support/output_capture.h"
#include "support/scripted_prompter.h"
#include "unit/chart/chart_machine.h"

namespace nimbrel::chart::prerequisites {
namespace {

using shared::Context;
using testing::Answer;
using testing::FakeReply;
using testing::OutputCapture;
using testing::ScriptedPrompter;

constexpr std::uint64_t kMB = 1048576;

bool Has(const std::string& text, const std::string& needle) { return text.find(needle) != std::string::npos; }

class ChartPrerequisitesTest : public ::testing::Test {
 protected:
  shared::Status Check(bool non_interactive) {
    return NewInstaller(machine_.Env()).CheckAndInstallNonInteractive(Context::Background(), non_interactive);
  }
  std::vector<std::string> Missing() {
    auto env = machine_.Env();
    return NewPrerequisiteChecker(env, Context::Background()).CheckAll().second;
  }

  FakeMachine machine_;
  ScriptedPrompter prompter_;
  shared::ui::ScopedPrompter scoped_{&prompter_};
  OutputCapture output_;
};

TEST_F(ChartPrerequisitesTest, CheckAllInTableOrder) {
  EXPECT_TRUE(Missing().empty());
  machine_.on_path = {};
  machine_.memory_bytes = 0;
  EXPECT_EQ(Missing(), (std::vector<std::string>{"Git", "Helm", "Memory", "Certificates"}));
}

TEST_F(ChartPrerequisitesTest, HelmThatDoesNotRunIsMissing) {
  machine_.executor->On("helm version", FakeReply{1, "", "broken"});
  EXPECT_EQ(Missing(), (std::vector<std::string>{"Helm"}));
}

TEST_F(ChartPrerequisitesTest, MemoryBoundary) {
  auto env = machine_.Env();
  machine_.memory_bytes = 15359 * kMB + (kMB - 1);
  EXPECT_EQ(MemoryChecker(env).GetMemoryInfo().CurrentMB, 15359);
  EXPECT_FALSE(MemoryChecker(env).GetMemoryInfo().Sufficient);
  machine_.memory_bytes = 15360 * kMB;
  EXPECT_TRUE(MemoryChecker(env).GetMemoryInfo().Sufficient);
  machine_.memory_bytes = 0;
  EXPECT_EQ(MemoryChecker(env).GetInstallHelp(),
            "Memory: 0 MB available, 15360 MB recommended. Consider adding more RAM or increasing virtual memory");
}

TEST_F(ChartPrerequisitesTest, OnlyMemoryShortWarnsAndAsksNothing) {
  machine_.memory_bytes = 8192 * kMB;
  ASSERT_TRUE(Check(false));
  EXPECT_TRUE(Has(output_.text(), "⚠️  Memory Warning: 8192 MB available, 15360 MB recommended"));
  EXPECT_TRUE(Has(output_.text(), "Charts may not deploy successfully with insufficient memory. Consider adding more RAM."));
  EXPECT_TRUE(prompter_.asked.empty());
  EXPECT_FALSE(Has(output_.text(), "Missing Prerequisites"));
}

TEST_F(ChartPrerequisitesTest, UnreadableMemoryReadsZero) {
  machine_.memory_bytes = 0;
  ASSERT_TRUE(Check(true));
  EXPECT_TRUE(Has(output_.text(), "Memory Warning: 0 MB available"));
}

TEST_F(ChartPrerequisitesTest, GitMissingNonInteractiveIsSkippedAndTheRunGoesOn) {
  machine_.on_path = {"helm", "mkcert"};
  ASSERT_TRUE(Check(true));
  const std::string& text = output_.text();
  EXPECT_TRUE(Has(text, "Missing Prerequisites: Git"));
  EXPECT_TRUE(Has(text, "Auto-installing prerequisites (non-interactive mode)..."));
  EXPECT_TRUE(Has(text, "[1/1] Installing Git..."));
  EXPECT_TRUE(Has(text, "Skipped Git: git is not installed. Git is required for cloning chart repositories."));
  EXPECT_TRUE(Has(text, "Some tools are still missing: Git"));
  EXPECT_TRUE(Has(text, "Continuing with available tools (non-interactive mode)..."));
  EXPECT_TRUE(prompter_.asked.empty());
}

TEST_F(ChartPrerequisitesTest, CertificatesMissingNonInteractiveCountAsInstalledButStayMissing) {
  machine_.on_path = {"git", "helm"};
  ASSERT_TRUE(Check(true));
  const std::string& text = output_.text();
  EXPECT_TRUE(Has(text, "Skipping certificate generation in non-interactive mode (not needed for CI/CD)"));
  EXPECT_TRUE(Has(text, "Certificates installed successfully"));
  EXPECT_TRUE(Has(text, "Some tools are still missing: Certificates"));
  for (const std::string& line : machine_.executor->Lines()) EXPECT_EQ(line, "helm version");
}

TEST_F(ChartPrerequisitesTest, NoInstallerHereShowsInstructionsWithoutAsking) {
  machine_.on_path = {"git", "mkcert"};
  auto checked = Check(false);
  ASSERT_FALSE(checked);
  EXPECT_TRUE(shared::IsDeclined(checked.error()));
  EXPECT_TRUE(prompter_.asked.empty());
  const std::string& text = output_.text();
  EXPECT_TRUE(Has(text, "Installation skipped. Here are manual installation instructions:"));
  EXPECT_TRUE(Has(text, "Installation Instructions"));
  EXPECT_TRUE(Has(text, "Download from https://helm.sh/docs/intro/install/ or install via Homebrew 'brew install helm'"));
  EXPECT_TRUE(Has(text, "16384 MB available, 15360 MB recommended"));
  EXPECT_TRUE(Has(text, "Please install mkcert manually from https://github.com/FiloSottile/mkcert"));
  EXPECT_TRUE(Has(text, "Git is required for cloning chart repositories."));
}

TEST_F(ChartPrerequisitesTest, NoTerminalShowsInstructionsWithoutAsking) {
  machine_.on_path = {"git", "mkcert", "brew"};
  machine_.terminal = false;
  auto checked = Check(false);
  ASSERT_FALSE(checked);
  EXPECT_TRUE(shared::IsDeclined(checked.error()));
  EXPECT_TRUE(prompter_.asked.empty());
}

TEST_F(ChartPrerequisitesTest, DeclinedOfferShowsInstructions) {
  machine_.on_path = {"git", "mkcert", "brew"};
  prompter_.Push(Answer{false});
  auto checked = Check(false);
  ASSERT_FALSE(checked);
  EXPECT_TRUE(shared::IsDeclined(checked.error()));
  EXPECT_EQ(prompter_.asked, (std::vector<std::string>{"confirm: Would you like me to install them automatically?"}));
  EXPECT_TRUE(Has(output_.text(), "Installation skipped."));
}

TEST_F(ChartPrerequisitesTest, InterruptedQuestionIsAnInterruption) {
  machine_.on_path = {"git", "mkcert", "brew"};
  prompter_.Push(Answer{shared::Error("interrupted")});
  auto checked = Check(false);
  ASSERT_FALSE(checked);
  EXPECT_TRUE(shared::IsInterrupted(checked.error()));

  prompter_.Push(Answer{shared::Error("keyboard gone")});
  checked = Check(false);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().message(), "failed to get user confirmation: keyboard gone");
}

TEST_F(ChartPrerequisitesTest, HelmInstalledWithHomebrew) {
  machine_.on_path = {"git", "mkcert", "brew"};
  machine_.executor->OnCall("brew install helm", [this](const auto&) {
    machine_.on_path.insert("helm");
    return FakeReply{};
  });
  prompter_.Push(Answer{true});
  ASSERT_TRUE(Check(false));
  const std::string& text = output_.text();
  EXPECT_TRUE(Has(text, "Starting installation of 1 prerequisite(s): Helm"));
  EXPECT_TRUE(Has(text, "Helm installed successfully"));
  EXPECT_TRUE(Has(text, "All prerequisites installed successfully!"));
}

TEST_F(ChartPrerequisitesTest, FailedInstallationInteractiveEndsWithTheCause) {
  machine_.on_path = {"git", "mkcert", "brew"};
  machine_.executor->On("brew install helm", FakeReply{1, "", "no formula"});
  prompter_.Push(Answer{true});
  auto checked = Check(false);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().message(),
            "failed to install Helm: brew install helm failed: command failed: brew install helm (exit code: 1): "
            "exit status 1");
  EXPECT_TRUE(Has(output_.text(), "Failed to install Helm: brew install helm failed"));
}

TEST_F(ChartPrerequisitesTest, FailedInstallationNonInteractiveContinues) {
  machine_.on_path = {"git", "mkcert"};
  ASSERT_TRUE(Check(true));
  EXPECT_TRUE(Has(output_.text(),
                  "Skipped Helm: automatic Helm installation on Linux not supported. Please install from "
                  "https://helm.sh/docs/intro/install/"));
}

struct ToolCase {
  std::string name;
  std::string tool;
  bool non_interactive;
  std::string error;  // empty: success
};

void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.name; }

class InstallToolTest : public ::testing::TestWithParam<ToolCase> {};

TEST_P(InstallToolTest, ByLowerCaseName) {
  OutputCapture output;
  FakeMachine machine;
  machine.on_path = {};
  Installer installer = NewInstaller(machine.Env());
  auto installed = installer.installToolNonInteractive(Context::Background(), GetParam().tool, GetParam().non_interactive);
  if (GetParam().error.empty()) {
    EXPECT_TRUE(installed);
  } else {
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().message(), GetParam().error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tools, InstallToolTest,
    ::testing::Values(
        ToolCase{"Helm", "HELM", false,
                 "automatic Helm installation on Linux not supported. Please install from "
                 "https://helm.sh/docs/intro/install/"},
        ToolCase{"Memory", "Memory", true,
                 "memory cannot be automatically increased. Please add more physical RAM or increase virtual memory "
                 "allocation"},
        ToolCase{"CertificatesNonInteractive", "Certificates", true, ""},
        ToolCase{"CertificatesWithoutMkcert", "Certificates", false,
                 "failed to install mkcert: automatic mkcert installation on Linux not supported. Please install "
                 "from https://github.com/FiloSottile/mkcert"},
        ToolCase{"Unknown", "Docker", false, "unknown tool: Docker"}),
    [](const auto& param_info) { return param_info.param.name; });

TEST_F(ChartPrerequisitesTest, NothingToInstall) {
  ASSERT_TRUE(NewInstaller(machine_.Env()).installMissingToolsNonInteractive(Context::Background(), {}, false));
  EXPECT_TRUE(Has(output_.text(), "All prerequisites are already installed."));
}

TEST(GitHelpTest, NineLines) {
  EXPECT_EQ(GitChecker::GetInstallHelp(),
            "Git is required for cloning chart repositories.\n\nInstallation instructions:\n"
            "  macOS:    brew install git\n  Ubuntu:   sudo apt-get install git\n  CentOS:   sudo yum install git\n"
            "  Windows:  Download from https://git-scm.com/download/win\n\n"
            "After installation, verify with: git --version");
}

TEST(MemoryProbeTest, ReadsThePhysicalMemory) {
  const std::uint64_t bytes = TotalPhysicalMemoryBytes();
  EXPECT_GT(bytes, 64 * kMB);
  EXPECT_LT(bytes, std::uint64_t{1} << 50);
  const ChartToolEnvironment env = DefaultChartToolEnvironment(Context::Background());
  EXPECT_EQ(MemoryChecker(env).GetMemoryInfo().CurrentMB, static_cast<std::int64_t>(bytes / kMB));
}

}  // namespace
}  // namespace nimbrel::chart::prerequisites
