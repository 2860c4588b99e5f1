#pragma once
// A machine for the prerequisite tests: which programs are on PATH (the set
// may change while a test runs, as an installation would change it), a
// scripted executor, a clock that only counts, and whether anyone can
// answer a question.

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "prerequisites/tool_environment.h"
#include "support/fake_executor.h"

namespace nimbrel::testing {

struct ToolMachine {
  std::set<std::string> on_path;
  std::shared_ptr<FakeExecutor> executor = std::make_shared<FakeExecutor>();
  prerequisites::Platform platform = prerequisites::Platform::kLinux;
  bool interactive = true;
  int sleeps = 0;

  prerequisites::ToolEnvironment Env() {
    prerequisites::ToolEnvironment env;
    env.executor = executor;
    env.look_path = [this](const std::string& name) -> std::optional<std::string> {
      if (!on_path.contains(name)) return std::nullopt;
      return "/usr/bin/" + name;
    };
    env.sleep = [this](shared::Duration) { ++sleeps; };
    env.platform = platform;
    env.interactive = interactive;
    return env;
  }
};

}  // namespace nimbrel::testing
