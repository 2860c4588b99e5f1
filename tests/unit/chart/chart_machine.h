#pragma once
// A machine for the chart prerequisite tests: which programs are on PATH,
// how much memory there is, the home directory, whether a person sits at
// the terminal, and what ran attached to it.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chart/prerequisites/chart_tool_environment.h"
#include "support/fake_executor.h"

namespace nimbrel::chart::prerequisites {

struct FakeMachine {
  std::set<std::string> on_path = {"git", "helm", "mkcert"};
  std::uint64_t memory_bytes = 16ull * 1024 * 1024 * 1024;
  std::string home = "/home/tester";
  bool terminal = true;
  std::shared_ptr<testing::FakeExecutor> executor = std::make_shared<testing::FakeExecutor>();

  ChartToolEnvironment Env() {
    ChartToolEnvironment env;
    env.tools.executor = executor;
    env.tools.look_path = [this](const std::string& name) -> std::optional<std::string> {
      if (on_path.count(name) == 0) return std::nullopt;
      return "/usr/bin/" + name;
    };
    env.tools.sleep = [](shared::Duration) {};
    env.tools.platform = cluster::Platform::kLinux;
    env.total_memory_bytes = [this] { return memory_bytes; };
    env.home_dir = [this] { return home; };
    env.stdin_is_terminal = [this] { return terminal; };
    return env;
  }

  // The command lines that ran attached to the terminal.
  [[nodiscard]] std::vector<std::string> Attached() const {
    std::vector<std::string> lines;
    for (const auto& call : executor->Calls()) {
      if (call.Attached) lines.push_back(testing::JoinCommandLine(call));
    }
    return lines;
  }
};

}  // namespace nimbrel::chart::prerequisites
