#pragma once
// A CommandExecutor that records every call and answers from a script:
// rules matched in order against the command line ("k3d cluster list ..."),
// falling back to success with empty output. A failure is typed as the real
// executor's is; an attached run (ExecuteOptions::Attached) captures nothing.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "shared/exec/command_executor.h"

namespace nimbrel::testing {

using shared::Context;
using shared::exec::CommandResult;
using shared::exec::Execution;
using shared::exec::ExecuteOptions;

struct FakeReply {
  int exit_code = 0;
  std::string stdout_text{};
  std::string stderr_text{};
  int signal = 0;  // ended by this signal instead (exit code -1, "signal: <name>")
  // Never answers: fails as the real executor does when the run's time
  // limit passes (a run with no limit fails as a fault of the test).
  bool hangs = false;
  // The user's Ctrl+C ended it: fails as the real executor does when a
  // signal cancels the run (an interruption, whatever the program did).
  bool interrupted = false;
  // The program could not be started (a script whose interpreter is not
  // there): fails as the real executor does, with this cause.
  std::string not_started{};
};

class FakeExecutor : public shared::exec::CommandExecutor {
 public:
  // Answer calls whose "command arg1 arg2 ..." line starts with `prefix`.
  // A rule with `times` > 0 is used that many times, then skipped.
  void On(std::string prefix, FakeReply reply, int times = 0);
  // Fully custom answer for calls starting with `prefix`.
  void OnCall(std::string prefix, std::function<FakeReply(const ExecuteOptions&)> handler);

  Execution ExecuteWithOptions(const Context& ctx, const ExecuteOptions& options) override;

  // Every call, as "command arg1 arg2" lines and as full options.
  [[nodiscard]] std::vector<std::string> Lines() const;
  [[nodiscard]] std::vector<ExecuteOptions> Calls() const;
  // The kind of time limit of every call, in order.
  [[nodiscard]] std::vector<shared::exec::TimeLimit> Limits() const;

 private:
  struct Rule {
    std::string prefix;
    std::function<FakeReply(const ExecuteOptions&)> handler;
    int remaining;  // 0 = unlimited
  };
  mutable std::mutex mutex_;
  std::vector<Rule> rules_;
  std::vector<ExecuteOptions> calls_;
};

// "command arg1 arg2" as the fake matches and records it.
std::string JoinCommandLine(const ExecuteOptions& options);
// The same for a program and its arguments.
std::string JoinCommandLine(const std::string& program, const std::vector<std::string>& args);

}  // namespace nimbrel::testing
