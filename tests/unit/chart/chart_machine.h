#pragma once
// A machine for the chart prerequisite tests: the tool machine (programs on
// PATH, a scripted executor, a person at the terminal or not) plus how much
// memory there is and the home directory.

#include <cstdint>
#include <string>
#include <vector>

#include "chart/prerequisites/chart_tool_environment.h"
#include "unit/prerequisites/tool_machine.h"

namespace nimbrel::chart::prerequisites {

struct FakeMachine : testing::ToolMachine {
  FakeMachine() { on_path = {"git", "helm", "mkcert"}; }

  std::uint64_t memory_bytes = 16ull * 1024 * 1024 * 1024;
  std::string home = "/home/tester";

  ChartToolEnvironment ChartEnv() {
    ChartToolEnvironment env;
    env.tools = Env();
    env.total_memory_bytes = [this] { return memory_bytes; };
    env.home_dir = [this] { return home; };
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
