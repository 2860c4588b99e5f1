#pragma once
// What the prerequisite checks need from the machine, in one place so tests
// can replace it: finding programs on PATH, running them (output discarded,
// never dry-run) under the command's context, waiting, the platform, and
// whether anyone is there to answer a question.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shared/context/context.h"
#include "shared/exec/command_executor.h"
#include "shared/text/go_format.h"

namespace nimbrel::prerequisites {

enum class Platform { kLinux, kMacOS };
inline std::string_view PlatformName(Platform platform) { return platform == Platform::kMacOS ? "macOS" : "Linux"; }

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
  // Homebrew is on PATH: tools can be installed automatically.
  [[nodiscard]] bool HasHomebrew() const { return OnPath("brew"); }
};

// The real machine: PATH lookup, a quiet executor that never runs dry,
// sleeps that end early when `ctx` does, and the real standard input.
ToolEnvironment DefaultToolEnvironment(shared::Context ctx);

}  // namespace nimbrel::prerequisites
