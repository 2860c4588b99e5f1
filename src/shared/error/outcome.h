#pragma once
// Outcomes that travel up as errors but are not failures to report: the
// user's cancellation, a declined question, and a failure already reported
// on screen. Every layer passes them up untouched and unprinted; only the
// program's main path turns them into an exit status.

#include <string>
#include <string_view>

#include "shared/error/ending.h"
#include "shared/error/error.h"

namespace nimbrel::shared {

// The user ended the operation (Ctrl+C at a prompt, SIGINT/SIGTERM/SIGHUP).
struct ErrInterrupted final : ErrorKind, EndsRun {
  [[nodiscard]] std::string_view TypeName() const override { return "*errors.ErrInterrupted"; }
  [[nodiscard]] std::optional<Ending> RunEnding() const override { return Ending::kInterrupted; }
};

// The user answered "no" to a question the operation cannot go on without.
struct ErrDeclined final : ErrorKind, EndsRun {
  [[nodiscard]] std::string_view TypeName() const override { return "*errors.ErrDeclined"; }
  [[nodiscard]] std::optional<Ending> RunEnding() const override { return Ending::kDeclined; }
};

// A deadline of ours passed: a phase's or a wait's, not one program's time
// limit (that one is a failed run, exec::ErrCommandFailed).
struct ErrDeadline final : ErrorKind, EndsRun {
  [[nodiscard]] std::string_view TypeName() const override { return "*errors.ErrDeadline"; }
  [[nodiscard]] std::optional<Ending> RunEnding() const override { return Ending::kDeadline; }
};

// Nobody reads our output any more (the reader of a pipe went away).
struct ErrOutputClosed final : ErrorKind, EndsRun {
  [[nodiscard]] std::string_view TypeName() const override { return "*errors.ErrOutputClosed"; }
  [[nodiscard]] std::optional<Ending> RunEnding() const override { return Ending::kOutputClosed; }
};

// A context cancelled by code rather than by a named reason: taken as the
// user's, the only one that cancels a whole run.
struct ErrContextCanceled final : ErrorKind, EndsRun {
  [[nodiscard]] std::string_view TypeName() const override { return "Error"; }
  [[nodiscard]] std::optional<Ending> RunEnding() const override { return Ending::kInterrupted; }
};

// The failure has been shown already; the process ends with `ExitCode`
// and prints nothing more.
struct ErrReported final : ErrorKind {
  explicit ErrReported(int exit_code) : ExitCode(exit_code) {}
  int ExitCode;
  [[nodiscard]] std::string_view TypeName() const override { return "*errors.ErrReported"; }
};

// "interrupted" unless a more telling text is given.
Error Interrupted(std::string message = "interrupted");
Error Declined(std::string message = "declined");
// `cause` stays reachable for tests and the run log.
Error Reported(int exit_code, Error cause);
Error Reported(int exit_code);

// Whether the ending of `err` is the user's interruption (EndingOf).
bool IsInterrupted(const Error& err);
bool IsDeclined(const Error& err);
// An interruption, a declined question or a failure already shown: passed
// up as it is, never wrapped into a new failure text.
bool IsOutcome(const Error& err);
// The exit status of an already reported failure, or -1 when `err` is not one.
int ReportedExitCode(const Error& err);

}  // namespace nimbrel::shared
