/*
 * Answers commands from prepared rules without starting a process. On and OnCall add rules keyed
 * by the start of a command line; ExecuteWithOptions records the call, picks the first rule that
 * matches and is not used up, and turns its reply into an Execution. Lines, Limits and Calls hand
 * back what was recorded. One mutex guards the rules and the recorded calls, so commands may come
 * from several threads at once.
 */
#include "support/fake_executor.h"

#include <csignal>

#include <fmt/format.h>

#include "shared/exec/time_limits.h"

namespace nimbrel::testing {

// Joins with single spaces and no quoting, so rule prefixes have to be written the same way; an
// argument "a b" looks like two.
std::string JoinCommandLine(const ExecuteOptions& options) {
  std::string line = options.Command;
  for (const auto& arg : options.Args) line += " " + arg;
  return line;
}

std::string JoinCommandLine(const std::string& program, const std::vector<std::string>& args) {
  return JoinCommandLine(ExecuteOptions{program, args, {}, {}, shared::Duration{0}});
}

// A times of 0 sets no limit; with 2 the rule answers two calls and later rules get their turn
// after that. Rules are tried in the order added, so "kubectl get" has to be added before
// "kubectl".
void FakeExecutor::On(std::string prefix, FakeReply reply, int times) {
  std::lock_guard lock(mutex_);
  rules_.push_back({std::move(prefix), [reply](const ExecuteOptions&) { return reply; }, times});
}

// The handler sees the full options and can answer by them. The 0 puts no limit on its uses.
void FakeExecutor::OnCall(std::string prefix, std::function<FakeReply(const ExecuteOptions&)> handler) {
  std::lock_guard lock(mutex_);
  rules_.push_back({std::move(prefix), std::move(handler), 0});
}

Execution FakeExecutor::ExecuteWithOptions(const Context& ctx, const ExecuteOptions& options) {
  const std::string line = JoinCommandLine(options);
  std::function<FakeReply(const ExecuteOptions&)> handler;
  {
    std::lock_guard lock(mutex_);
    // Recorded before the rules are searched, so a command that no rule matches shows up too.
    calls_.push_back(options);
    for (auto& rule : rules_) {
      // rfind from position 0 can match only at the start of the line, which makes it a prefix
      // test; an empty prefix matches every command.
      if (line.rfind(rule.prefix, 0) != 0) continue;
      if (rule.remaining < 0) continue;
      // A positive count is the uses left, 0 is no limit and -1 is used up. From 2, the first call
      // leaves 1 and the second reaches 0, which is turned into -1 at once, since 0 would make the
      // rule unlimited.
      if (rule.remaining > 0 && --rule.remaining == 0) rule.remaining = -1;
      // Copied here and called after the lock is released, so a handler may use this executor
      // itself without a deadlock.
      handler = rule.handler;
      break;
    }
  }
  // A command without a rule gets a default FakeReply.
  FakeReply reply = handler ? handler(options) : FakeReply{};
  Execution out;
  using How = shared::exec::ErrCommandFailed::Ending;
  // The special outcomes are tested in a fixed order and each returns, so a reply that both hangs
  // and is interrupted counts as hanging.
  if (reply.hangs) {
    out.result.ExitCode = -1;
    // Nothing waits here: the limit only decides which error comes back.
    const shared::Duration limit = shared::exec::TimeLimitOf(ctx, options);
    // A run without a limit would hang for good: the test finds that fault.
    out.status = shared::Fail(limit > shared::Duration::zero()
                                  ? shared::exec::NoAnswer(options, limit)
                                  : shared::Error(fmt::format("fake: {} hangs and has no time limit", line)));
    return out;
  }
  if (reply.interrupted) {
    out.result.ExitCode = -1;
    // Wraps SignalInterruption(), which the plain signal case further down does not.
    out.status = shared::Fail(shared::exec::CommandFailure(
        line, {How::kSignal, -1, SIGINT}, shared::Error::Wrapping("signal: interrupt", shared::SignalInterruption())));
    return out;
  }
  if (!reply.not_started.empty()) {
    out.result.ExitCode = -1;
    out.status =
        shared::Fail(shared::exec::CommandFailure(line, {How::kNotStarted, -1}, shared::Error(reply.not_started)));
    return out;
  }
  // As the real executor: more output than the caller holds fails the run.
  if (options.OutputLimit > 0 && reply.stdout_text.size() > options.OutputLimit) {
    out.result.ExitCode = -1;
    // With a limit of 10 and a reply of 25 bytes, the first 10 are kept if the caller asked for
    // the head, and none otherwise. A reply of exactly 10 bytes does not get here.
    if (options.KeepOutputHead) out.result.Stdout = std::string_view(reply.stdout_text).substr(0, options.OutputLimit);
    out.status = shared::Fail(shared::exec::CommandFailure(
        line, {How::kOutputLimit, -1}, shared::Error(fmt::format("output larger than {} bytes", options.OutputLimit))));
    return out;
  }
  // A signal takes precedence: the exit code is then -1 whatever the reply's exit_code says.
  out.result.ExitCode = reply.signal != 0 ? -1 : reply.exit_code;
  // A program on the terminal prints there: nothing is captured.
  if (!options.Attached) out.result.Stdout = std::move(reply.stdout_text);
  if (reply.signal != 0) {
    out.status = shared::Fail(shared::exec::CommandFailure(line, {How::kSignal, -1, reply.signal},
                                                           shared::Error(fmt::format("signal: {}", reply.signal))));
  } else if (reply.exit_code != 0) {
    // stderr_text is passed on only for a non-zero exit without a signal; in other replies it has
    // no effect.
    if (!options.Attached) out.result.Stderr = std::move(reply.stderr_text);
    out.status = shared::Fail(shared::exec::CommandFailure(line, {How::kExitStatus, reply.exit_code},
                                                           shared::Error(fmt::format("exit status {}", reply.exit_code))));
  }
  return out;
}

std::vector<std::string> FakeExecutor::Lines() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> lines;
  for (const auto& call : calls_) lines.push_back(JoinCommandLine(call));
  return lines;
}

// In the order of the calls, so an index here matches the same index in Lines().
std::vector<shared::exec::TimeLimit> FakeExecutor::Limits() const {
  std::lock_guard lock(mutex_);
  std::vector<shared::exec::TimeLimit> limits;
  for (const auto& call : calls_) limits.push_back(call.Limit);
  return limits;
}

std::vector<ExecuteOptions> FakeExecutor::Calls() const {
  std::lock_guard lock(mutex_);
  // Returns a copy made under the lock, which later commands do not change.
  return calls_;
}

}  // namespace nimbrel::testing
