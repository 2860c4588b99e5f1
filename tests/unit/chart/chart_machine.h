#pragma once
// A machine for the chart prerequisite tests: the tool machine (programs on
// PATH, a scripted executor, a person at the terminal or not) plus how much
// memory there is, the home directory, and what ran attached to the
// terminal.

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
  int attached_status = 0;
  std::vector<std::string> attached;

  ChartToolEnvironment ChartEnv() {
    ChartToolEnvironment env;
    env.tools = Env();
    env.total_memory_bytes = [this] { return memory_bytes; };
    env.home_dir = [this] { return home; };
    env.run_attached = [this](const shared::Context&, const std::string& program,
                              const std::vector<std::string>& args) {
      std::string line = program;
      for (const auto& arg : args) line += " " + arg;
      attached.push_back(line);
      return attached_status;
    };
    return env;
  }
};

}  // namespace nimbrel::chart::prerequisites
