#pragma once
// What the prerequisite checks need from the machine, in one place so tests
// can replace it: finding programs on PATH, running them (output discarded,
// never dry-run) under the command's context, waiting, and whether anyone
// is there to answer a question.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shared/context/context.h"
#include "shared/exec/command_executor.h"
#include "shared/text/go_format.h"

namespace nimbrel::cluster {

enum class Platform { kLinux, kMacOS };

// A program run that tells whether a tool is usable: it is on PATH and
// exits with status 0.
struct ToolProbe {
  std::string program;
  std::vector<std::string> args;
};

struct ToolEnvironment {
  // Every check and installation runs under it, so a signal ends them.
  shared::Context ctx = shared::Context::Background();
  std::shared_ptr<shared::exec::CommandExecutor> executor;
  std::function<std::optional<std::string>(const std::string&)> look_path;
  std::function<void(shared::Duration)> sleep;
  Platform platform = Platform::kLinux;
  // Standard input is a terminal: a question can be answered.
  bool interactive = true;

  [[nodiscard]] bool OnPath(const std::string& program) const { return look_path(program).has_value(); }
  // True when the program is on PATH and exits with status 0.
  [[nodiscard]] bool Runs(const ToolProbe& probe) const;
  // Runs the probes side by side (those on PATH): whether each passed, in order.
  [[nodiscard]] std::vector<bool> RunAll(const std::vector<ToolProbe>& probes) const;
  [[nodiscard]] std::string_view PlatformName() const { return platform == Platform::kMacOS ? "macOS" : "Linux"; }
  // Homebrew is on PATH: the tools can be installed automatically.
  [[nodiscard]] bool HasHomebrew() const { return OnPath("brew"); }
  // `brew install <formula...>`; fails with "brew install ...: <cause>".
  [[nodiscard]] shared::Status BrewInstall(std::vector<std::string> formula) const;
};

// The real machine: PATH lookup, a non-dry-run quiet executor, sleeps that
// end early when `ctx` does, and the real standard input.
ToolEnvironment DefaultToolEnvironment(shared::Context ctx);

}  // namespace nimbrel::cluster
