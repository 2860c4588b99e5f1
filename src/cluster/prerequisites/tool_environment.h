#pragma once
// What the prerequisite checks need from the machine, in one place so tests
// can replace it: finding programs on PATH, running them (output discarded,
// never dry-run), waiting, and ending the process.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shared/text/go_format.h"
#include "shared/exec/command_executor.h"

namespace nimbrel::cluster {

enum class Platform { kLinux, kMacOS };

struct ToolEnvironment {
  std::shared_ptr<shared::exec::CommandExecutor> executor;
  std::function<std::optional<std::string>(const std::string&)> look_path;
  std::function<void(shared::Duration)> sleep;
  // Ends the process; returns only in tests.
  std::function<void(int)> exit;
  Platform platform = Platform::kLinux;

  [[nodiscard]] bool OnPath(const std::string& program) const { return look_path(program).has_value(); }
  // True when the program is on PATH and exits with status 0.
  [[nodiscard]] bool Runs(const std::string& program, std::vector<std::string> args) const;
  [[nodiscard]] std::string_view PlatformName() const { return platform == Platform::kMacOS ? "macOS" : "Linux"; }
};

// The real machine: PATH lookup, a non-dry-run quiet executor, real sleeps,
// the real exit.
ToolEnvironment DefaultToolEnvironment();

}  // namespace nimbrel::cluster
