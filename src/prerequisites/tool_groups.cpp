/*
 * Builds the tables that describe the tools each command group depends on: how a tool is probed,
 * which Homebrew package supplies it, and what the user reads when it is missing. A small builder
 * per tool fills one Requirement, and the group functions at the end collect these rows in a fixed
 * order and attach a set of dialogue texts. Nothing is run here; the rows are plain data that
 * InstallTool and CanInstall later act on. The platform is passed in, so one build yields the
 * wording for either system. Designated initializers must follow the order in which the fields are
 * declared, and an omitted field keeps its default.
 */
#include "prerequisites/tool_groups.h"

#include <fmt/format.h>

#include "prerequisites/install_links.h"
#include "prerequisites/tool_installer.h"

namespace nimbrel::prerequisites {
namespace {

// The placeholders are filled by position, so a reworded text must keep their number and order:
// Starting takes the count first and then the names, as in "Starting installation of 2 tool(s):
// ...". Unlike the other two sets, no text here ends in a newline.
constexpr DialogueTexts kClusterTexts{
    .Missing = "Missing Prerequisites: {}",
    .Starting = "Starting installation of {} tool(s): {}",
    .AllInstalled = "All missing tools installed successfully!",
    .StillMissing = "Some tools failed to install: {}",
    .StillMissingError = "installation failed for: {}",
    .UnattendedFailure = "Failed to install some prerequisites: {}",
    .ManualAfterFailure = "",
};

constexpr DialogueTexts kChartTexts{
    .Missing = "Missing Prerequisites: {}\n",
    .Starting = "Starting installation of {} prerequisite(s): {}\n",
    .AllInstalled = "All prerequisites installed successfully!",
    .StillMissing = "Some tools are still missing: {}\n",
    .StillMissingError = "installation completed but some tools are still missing: {}",
    .UnattendedFailure = "Failed to install some prerequisites: {}\n",
    .ManualAfterFailure = "",
};

// No success line, and no non-interactive mode; a failed installation
// names the tool's manual instruction.
constexpr DialogueTexts kDevTexts{
    .Missing = "Missing Prerequisites: {}\n",
    .Starting = "Starting installation of {} tool(s): {}\n",
    .AllInstalled = "",
    .StillMissing = "Some tools are still missing: {}\n",
    .StillMissingError = "installation completed but some tools are still missing: {}",
    .UnattendedFailure = "",
    .ManualAfterFailure = "Please install {} manually: {}\n",
};

Requirement Kubectl(Platform platform) {
  // "--client" keeps the probe local: plain `kubectl version` would also ask a cluster, which need
  // not exist yet.
  return {.Name = "kubectl",
          .Program = "kubectl",
          .ProbeArgs = {"version", "--client"},
          .Brew = {.Name = "kubectl"},
          .InstallHelp = fmt::format("kubectl: Download from {}", KubectlInstallPage(platform)),
          .Refusal = RefusalText("kubectl", platform, KubectlInstallPage(platform))};
}

Requirement K3d(Platform platform) {
  // The help offers the releases page plus a second way that depends on the platform, while the
  // refusal names the install page on both.
  return {.Name = "k3d",
          .Program = "k3d",
          .ProbeArgs = {"version"},
          .Brew = {.Name = "k3d"},
          .InstallHelp = platform == Platform::kMacOS
                             ? fmt::format("k3d: Download from {} or use Homebrew 'brew install k3d'", kK3dReleasesPage)
                             : fmt::format("k3d: Download from {} or follow {}", kK3dReleasesPage, kK3dInstallPage),
          .Refusal = RefusalText("k3d", platform, kK3dInstallPage)};
}

Requirement Git() {
  // There is no Brew entry, so CanInstall is false on every platform and InstallTool answers a
  // missing git with this refusal, which carries the full instructions.
  return {.Name = "Git",
          .Program = "git",
          // Run, not only found: a git that cannot start is no git.
          .ProbeArgs = {"--version"},
          .InstallHelp = GitInstallHelp(),
          .Refusal = fmt::format("git is not installed. {}", GitInstallHelp())};
}

Requirement Helm(Platform platform) {
  return {.Name = "Helm",
          .Program = "helm",
          .ProbeArgs = {"version"},
          .Brew = {.Name = "helm"},
          .InstallHelp =
              fmt::format("Helm: Download from {} or install via Homebrew 'brew install helm'", kHelmInstallGuide),
          .Refusal = RefusalText("Helm", platform, kHelmInstallGuide)};
}

Requirement Telepresence(Platform platform) {
  // The package name has the form owner/tap/formula, which lets Homebrew fetch it from that tap
  // without a separate `brew tap`.
  return {.Name = "telepresence",
          .Program = "telepresence",
          .VersionArgs = {"version"},
          .Brew = {.Name = "telepresenceio/telepresence/telepresence-oss"},
          .InstallHelp = fmt::format("Install from {}", kTelepresencePage),
          .Refusal = RefusalText("Telepresence", platform, kTelepresencePage)};
}

Requirement Jq(Platform platform) {
  return {.Name = "jq",
          .Program = "jq",
          .VersionArgs = {"--version"},
          .Brew = {.Name = "jq"},
          .InstallHelp = fmt::format("jq: Install from {}", kJqPage),
          .Refusal = RefusalText("jq", platform, kJqPage)};
}

Requirement Skaffold(Platform platform) {
  return {.Name = "skaffold",
          .Program = "skaffold",
          .VersionArgs = {"version"},
          .Brew = {.Name = "skaffold"},
          .InstallHelp = fmt::format("Run 'brew install skaffold' or download from {}", SkaffoldPage(platform)),
          .Refusal = RefusalText("Skaffold", platform, SkaffoldPage(platform))};
}

}  // namespace

Requirement DockerRequirement(Platform platform) {
  const bool mac = platform == Platform::kMacOS;
  // The version template is handed over as a plain argument and never passes through fmt, so its
  // double braces reach docker unchanged. MacOSOnly makes CanInstall false on Linux even where
  // brew is present, so the user gets the refusal there.
  return {.Name = "Docker",
          .Program = "docker",
          .ProbeArgs = {"ps"},
          .VersionArgs = {"version", "--format", "{{.Client.Version}}"},
          .Daemon = true,
          // Docker Desktop comes from Homebrew on macOS; on Linux the engine
          // is the distribution's.
          .Brew = {.Name = "docker", .Cask = true, .MacOSOnly = true},
          .InstallHelp =
              mac ? fmt::format("Docker: Install Docker Desktop from {}", kDockerDesktopPage)
                  : fmt::format("Docker: Install Docker Engine or Docker Desktop from {}", kDockerEngineInstallPage),
          .Refusal = RefusalText("Docker", platform, DockerInstallPage(platform), mac ? "Docker Desktop" : "Docker")};
}

Requirement MkcertRequirement(Platform platform) {
  return {.Name = "mkcert",
          .Program = "mkcert",
          .VersionArgs = {"-version"},
          .Brew = {.Name = "mkcert"},
          .InstallHelp =
              fmt::format("Certificates: Please install mkcert manually from {} and run 'mkcert localhost 127.0.0.1'",
                          kMkcertProjectPage),
          .Refusal = RefusalText("mkcert", platform, kMkcertProjectPage)};
}

std::string GitInstallHelp() {
  // The text is itself a format string with one placeholder, the Windows download page; a literal
  // brace added here would have to be doubled.
  return fmt::format(
      "Git is required for cloning chart repositories.\n"
      "\n"
      "Installation instructions:\n"
      "  macOS:    brew install git\n"
      "  Ubuntu:   sudo apt-get install git\n"
      "  CentOS:   sudo yum install git\n"
      "  Windows:  Download from {}\n"
      "\n"
      "After installation, verify with: git --version",
      kGitWindowsDownload);
}

ToolGroup ClusterTools(Platform platform) {
  return {.Requirements = {DockerRequirement(platform), Kubectl(platform), K3d(platform)}, .Texts = kClusterTexts};
}

ToolGroup ChartTools(Platform platform, std::string memory_help,
                     std::function<shared::Status(bool non_interactive)> install_certificates) {
  // Starts from the plain mkcert row and changes only what differs, so the probe, the package, the
  // help and the refusal still speak of mkcert.
  Requirement certificates = MkcertRequirement(platform);
  certificates.Name = "Certificates";
  certificates.NeededUnattended = false;
  // InstallTool calls this before any probe or Homebrew step. When it is empty, InstallTool falls
  // through to those steps and installs just mkcert.
  certificates.Install = std::move(install_certificates);
  // The memory row has no program, package or refusal, as there is nothing to install; it exists
  // for its help line. This is the one group here that sets SkipFailuresUnattended.
  return {.Requirements = {Git(),
                           Helm(platform),
                           {.Name = "Memory", .InstallHelp = std::move(memory_help)},
                           std::move(certificates)},
          .Texts = kChartTexts,
          .SkipFailuresUnattended = true};
}

ToolGroup InterceptTools(Platform platform) {
  // Shares its texts with SkaffoldTools; since kDevTexts leaves AllInstalled and UnattendedFailure
  // empty, whoever prints them has to cope with empty strings.
  return {.Requirements = {Telepresence(platform), Jq(platform)},
          .Texts = kDevTexts,
          .Instructions = InstructionRows::kMissingTools};
}

ToolGroup SkaffoldTools(Platform platform) {
  return {.Requirements = {Skaffold(platform)}, .Texts = kDevTexts, .Instructions = InstructionRows::kMissingTools};
}

}  // namespace nimbrel::prerequisites
