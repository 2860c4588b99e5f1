/*
 * Runs the check for Git, Helm, memory and certificates against a fake machine and looks at what
 * it returns, prints, asks and executes. Each test first shapes the machine (programs on PATH,
 * memory, terminal, command replies), queues any answers, and only then calls Check, which builds
 * an installer from that state. With a user present, missing tools lead to an offer or to
 * instructions. Unattended, installation is tried at once, and a missing Git or Helm ends the
 * check while missing certificates do not. Short memory alone only warns.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chart/prerequisites/installer.h"
#include "prerequisites/tool_groups.h"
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

// The fake machine holds memory in bytes and the output is in MB, so 8192 * kMB is printed as
// 8192.
constexpr std::uint64_t kMB = 1048576;

bool Has(const std::string& text, const std::string& needle) { return text.find(needle) != std::string::npos; }

// GoogleTest builds a new fixture for each test, so changes to the machine or leftover answers do
// not carry over. Unchanged, the machine has every tool and enough memory.
class ChartToolsTest : public ::testing::Test {
 protected:
  // The argument says whether the run is unattended. It is separate from machine_.interactive,
  // which says whether there is a terminal; the two lead to different endings.
  shared::Status Check(bool non_interactive) {
    return NewInstaller(machine_.ChartEnv()).CheckAndInstallNonInteractive(Context::Background(), non_interactive);
  }

  FakeMachine machine_;
  ScriptedPrompter prompter_;
  // Declared after prompter_ because it takes its address: members are destroyed in reverse, so
  // the prompter is uninstalled while it still exists.
  shared::ui::ScopedPrompter scoped_{&prompter_};
  OutputCapture output_;
};

// No mkcert command is among the expected lines: for certificates, being on PATH is enough.
TEST_F(ChartToolsTest, AllPresentIsSilent) {
  ASSERT_TRUE(Check(false));
  EXPECT_EQ(output_.text(), "");
  // git is run too: a git that cannot start is no git.
  EXPECT_EQ(machine_.executor->Lines(), (std::vector<std::string>{"git --version", "helm version"}));
}

// Memory is short as well, yet it is not in the list, because it is nothing that could be
// installed. The newline in the expected text proves that the list ends at Certificates.
TEST_F(ChartToolsTest, MissingToolsInTableOrderWithoutMemory) {
  machine_.on_path = {};
  machine_.memory_bytes = 0;
  EXPECT_FALSE(Check(true));
  EXPECT_TRUE(Has(output_.text(), "Missing Prerequisites: Git, Helm, Certificates\n"));
}

// helm is on PATH here, but exits with 1. Being found is not enough; the probe must succeed.
TEST_F(ChartToolsTest, HelmThatDoesNotRunIsMissing) {
  machine_.executor->On("helm version", FakeReply{1, "", "broken"});
  EXPECT_FALSE(Check(true));
  EXPECT_TRUE(Has(output_.text(), "Missing Prerequisites: Helm\n"));
}

// 8192 MB is below the recommended 15360 MB, which gives a warning but still a success. No answer
// is queued, as nothing may be asked.
TEST_F(ChartToolsTest, OnlyMemoryShortWarnsAndAsksNothing) {
  machine_.memory_bytes = 8192 * kMB;
  ASSERT_TRUE(Check(false));
  EXPECT_TRUE(Has(output_.text(), "⚠️  Memory Warning: 8192 MB available, 15360 MB recommended"));
  EXPECT_TRUE(
      Has(output_.text(), "Charts may not deploy successfully with insufficient memory. Consider adding more RAM."));
  EXPECT_TRUE(prompter_.asked.empty());
  EXPECT_FALSE(Has(output_.text(), "Missing Prerequisites"));
}

// Zero is shown as it is and treated like any other low value: a warning, not an error.
TEST_F(ChartToolsTest, UnreadableMemoryReadsZero) {
  machine_.memory_bytes = 0;
  ASSERT_TRUE(Check(true));
  EXPECT_TRUE(Has(output_.text(), "Memory Warning: 0 MB available"));
}

// Unattended, Git is tried and skipped; a run without it would only fail at
// the clone, so the check ends here.
TEST_F(ChartToolsTest, GitMissingNonInteractiveIsTriedThenEndsTheCheck) {
  machine_.on_path = {"helm", "mkcert"};
  const auto checked = Check(true);
  ASSERT_FALSE(checked);
  // The returned error is the short summary. The reason Git was skipped appears only in the
  // output.
  EXPECT_EQ(checked.error().message(), "missing prerequisites: Git");
  const std::string& text = output_.text();
  EXPECT_TRUE(Has(text, "Missing Prerequisites: Git"));
  EXPECT_TRUE(Has(text, "Auto-installing prerequisites (non-interactive mode)..."));
  EXPECT_TRUE(Has(text, "Starting installation of 1 prerequisite(s): Git"));
  EXPECT_TRUE(Has(text, "[1/1] Installing Git..."));
  EXPECT_TRUE(Has(text, "Skipped Git: git is not installed. Git is required for cloning chart repositories."));
  EXPECT_TRUE(Has(text, "Some tools are still missing: Git"));
  // Neither phrase may appear, because the run does not go on.
  EXPECT_FALSE(Has(text, "Continuing with available tools"));
  EXPECT_FALSE(Has(text, "Continuing anyway"));
  EXPECT_TRUE(prompter_.asked.empty());
}

// The skipped step reports success, the second look still finds mkcert missing, and the check
// passes all the same. So a "successfully" line here does not mean that certificates exist.
TEST_F(ChartToolsTest, CertificatesMissingNonInteractiveCountAsInstalledButStayMissing) {
  machine_.on_path = {"git", "helm"};
  ASSERT_TRUE(Check(true));
  const std::string& text = output_.text();
  EXPECT_TRUE(Has(text, "Skipping certificate generation in non-interactive mode (not needed for CI/CD)"));
  EXPECT_TRUE(Has(text, "Certificates installed successfully"));
  EXPECT_TRUE(Has(text, "Some tools are still missing: Certificates"));
  EXPECT_TRUE(Has(text, "Continuing with available tools (non-interactive mode)..."));
  // rfind with position 0 tests for a prefix: 0 means that the line starts with mkcert, which
  // would be an attempt to generate.
  for (const std::string& line : machine_.executor->Lines()) EXPECT_NE(line.rfind("mkcert", 0), 0U) << line;
}

// Helm is missing and so is Homebrew, so an accepted offer could not be carried out and none is
// made.
TEST_F(ChartToolsTest, NoInstallerHereShowsInstructionsWithoutAsking) {
  machine_.on_path = {"git", "mkcert"};
  auto checked = Check(false);
  ASSERT_FALSE(checked);
  // Nobody said no: nothing here could install them.
  EXPECT_EQ(shared::EndingOf(checked.error()), shared::Ending::kFailed);
  EXPECT_EQ(shared::ReportedExitCode(checked.error()), 1);
  EXPECT_TRUE(prompter_.asked.empty());
  const std::string& text = output_.text();
  EXPECT_TRUE(Has(text, "Installation skipped. Here are manual installation instructions:"));
  EXPECT_TRUE(Has(text, "Installation Instructions"));
  EXPECT_TRUE(
      Has(text, "Download from https://helm.sh/docs/intro/install/ or install via Homebrew 'brew install helm'"));
  // The instructions cover all four entries, even those that are fine: Git is present and 16384 MB
  // is above the recommended amount.
  EXPECT_TRUE(Has(text, "16384 MB available, 15360 MB recommended"));
  EXPECT_TRUE(Has(text, "Please install mkcert manually from https://github.com/FiloSottile/mkcert"));
  EXPECT_TRUE(Has(text, "Git is required for cloning chart repositories."));
  // Table order: Git, Helm, Memory, Certificates.
  EXPECT_LT(text.find("Git is required"), text.find("helm.sh"));
  // find gives the largest value for absent text, so these comparisons mean something only
  // together with the checks above that each text is there.
  EXPECT_LT(text.find("helm.sh"), text.find("MB available"));
  EXPECT_LT(text.find("MB available"), text.find("FiloSottile"));
}

TEST_F(ChartToolsTest, NoTerminalShowsInstructionsWithoutAsking) {
  // With brew on PATH Helm could be installed, so the missing terminal is the only reason left for
  // not asking.
  machine_.on_path = {"git", "mkcert", "brew"};
  machine_.interactive = false;
  auto checked = Check(false);
  ASSERT_FALSE(checked);
  // Nobody said no: nothing here could install them.
  EXPECT_EQ(shared::EndingOf(checked.error()), shared::Ending::kFailed);
  EXPECT_TRUE(prompter_.asked.empty());
}

// Git never comes from us: with Git missing, Homebrew cannot answer the
// offer, so it is not made.
TEST_F(ChartToolsTest, GitMissingInteractiveShowsInstructionsWithoutAsking) {
  // Homebrew could supply mkcert, but one tool it cannot supply withdraws the offer for the whole
  // list.
  machine_.on_path = {"helm", "brew"};
  auto checked = Check(false);
  ASSERT_FALSE(checked);
  EXPECT_EQ(shared::EndingOf(checked.error()), shared::Ending::kFailed);
  EXPECT_TRUE(prompter_.asked.empty());
  EXPECT_TRUE(Has(output_.text(), "Missing Prerequisites: Git, Certificates\n"));
}

// Here the user did say no, so the error counts as declined and not as failed. The exit code is 1
// either way.
TEST_F(ChartToolsTest, DeclinedOfferShowsInstructions) {
  machine_.on_path = {"git", "mkcert", "brew"};
  prompter_.Push(Answer{false});
  auto checked = Check(false);
  ASSERT_FALSE(checked);
  EXPECT_TRUE(shared::IsDeclined(checked.error()));
  EXPECT_EQ(shared::ReportedExitCode(checked.error()), 1);
  EXPECT_EQ(prompter_.asked, (std::vector<std::string>{"confirm: Would you like me to install them automatically?"}));
  EXPECT_TRUE(Has(output_.text(), "Installation skipped."));
}

TEST_F(ChartToolsTest, HelmInstalledWithHomebrew) {
  machine_.on_path = {"git", "mkcert", "brew"};
  // The callback stands in for the effect of the installation. Without the insert the look after
  // it would still find helm missing and Check would fail.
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

// With a user present a failed installation ends the check with its cause, where an unattended run
// would skip the tool and go on to the summary.
TEST_F(ChartToolsTest, FailedInstallationInteractiveEndsWithTheCause) {
  machine_.on_path = {"git", "mkcert", "brew"};
  machine_.executor->On("brew install helm", FakeReply{1, "", "no formula"});
  prompter_.Push(Answer{true});
  auto checked = Check(false);
  ASSERT_FALSE(checked);
  // Each layer adds its own prefix. The text is compared whole, so it also shows that brew's
  // stderr, "no formula", is not part of it.
  EXPECT_EQ(checked.error().message(),
            "failed to install Helm: brew install helm: command failed: brew install helm (exit code: 1): "
            "exit status 1");
  EXPECT_TRUE(Has(output_.text(), "Failed to install Helm: brew install helm: "));
}

// Certificates need mkcert, so that is installed first. Its failure ends the step, and both
// prefixes show in which stage it happened.
TEST_F(ChartToolsTest, CertificatesInteractiveInstallMkcertFirst) {
  machine_.on_path = {"git", "helm", "brew"};
  machine_.executor->On("brew install mkcert", FakeReply{1, "", "no bottle"});
  prompter_.Push(Answer{true});
  auto checked = Check(false);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().message().rfind("failed to install Certificates: failed to install mkcert: brew install "
                                            "mkcert: ",
                                            0),
            0u)
      << checked.error().message();
}

// The same kind of refusal is only a skipped line in the output, but Helm is needed, so the second
// look turns it into an error. Compare the certificates case, which passes.
TEST_F(ChartToolsTest, FailedInstallationNonInteractiveIsSkippedThenEndsTheCheck) {
  machine_.on_path = {"git", "mkcert"};
  const auto checked = Check(true);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().message(), "missing prerequisites: Helm");
  EXPECT_TRUE(Has(output_.text(),
                  "Skipped Helm: automatic Helm installation on Linux not supported. Please install from "
                  "https://helm.sh/docs/intro/install/"));
}

// Compared whole, so the two blank lines, the column spacing and the missing newline at the end
// are all fixed.
TEST(GitHelpTest, NineLines) {
  EXPECT_EQ(nimbrel::prerequisites::GitInstallHelp(),
            "Git is required for cloning chart repositories.\n\nInstallation instructions:\n"
            "  macOS:    brew install git\n  Ubuntu:   sudo apt-get install git\n  CentOS:   sudo yum install git\n"
            "  Windows:  Download from https://git-scm.com/download/win\n\n"
            "After installation, verify with: git --version");
}

}  // namespace
}  // namespace nimbrel::chart::prerequisites
