#pragma once
// A command group's prerequisites as data: one row per tool (what to run to
// see that it works, how Homebrew installs it, what to tell the user
// otherwise), and the words the group's dialogue uses around them.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/error/error.h"

namespace nimbrel::prerequisites {

struct BrewPackage {
  std::string Name{};      // formula or cask; empty: Homebrew does not install this tool
  bool Cask = false;       // `brew install --cask`
  bool MacOSOnly = false;  // the package exists for macOS only (Docker Desktop)
};

struct Requirement {
  std::string Name{};     // as the group lists it: "Docker", "Git", "jq"
  std::string Program{};  // looked up on PATH; empty: not a program (memory), only shown in the instructions
  // Run with these arguments, the program must exit with status 0 (`docker
  // ps`, `kubectl version --client`); empty: being on PATH is the whole check.
  std::vector<std::string> ProbeArgs{};
  // Run with these arguments, the program prints its version on its first
  // line; empty: the probe's own first line is the version (kubectl, k3d,
  // helm). Only asked for where versions are shown: never a condition.
  std::vector<std::string> VersionArgs{};
  // A failing probe with the program on PATH means the tool's daemon is not
  // running, not that the tool is missing (Docker).
  bool Daemon = false;
  // Non-interactive mode needs the tool too; false where that mode goes
  // without it (the certificates: a pipeline does not trust them).
  bool NeededUnattended = true;
  BrewPackage Brew{};
  std::string InstallHelp{};  // the manual instruction, one line ("kubectl: Download from ...")
  std::string Refusal{};      // the failure when nothing here can install it
  // Replaces the Homebrew-or-refusal installation (the chart's certificates:
  // mkcert, then the certificate files).
  std::function<shared::Status(bool non_interactive)> Install{};
};

// The group's words where the groups differ; every text with "{}" is a
// format. An empty text is not printed.
struct DialogueTexts {
  std::string_view Missing{};             // {} the names
  std::string_view Starting{};            // {} the count, {} the names
  std::string_view AllInstalled{};        // after the installed tools were checked again
  std::string_view StillMissing{};        // warning, {} the names
  std::string_view StillMissingError{};   // the failure, {} the names
  std::string_view UnattendedFailure{};   // non-interactive: the warning, {} the failure
  std::string_view ManualAfterFailure{};  // {} the name, {} its install help
};

enum class InstructionRows {
  kEveryRequirement,  // every row, its help split at the first ": " into tool and instruction
  kMissingTools,      // the missing tools only: the name, then the help
};

struct ToolGroup {
  std::vector<Requirement> Requirements{};  // in the order they are checked and listed
  DialogueTexts Texts{};
  InstructionRows Instructions = InstructionRows::kEveryRequirement;
  // Non-interactive mode goes past a failed installation (warned as
  // "Skipped") instead of stopping at it.
  bool SkipFailuresUnattended = false;
};

}  // namespace nimbrel::prerequisites
