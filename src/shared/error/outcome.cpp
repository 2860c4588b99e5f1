/*
 * Builds the outcome errors and recognises them anywhere in a chain, through EndingOf or as.
 */
#include "shared/error/outcome.h"

namespace nimbrel::shared {

Error Interrupted(std::string message) { return Error::Typed(ErrInterrupted{}, std::move(message)); }

Error Declined(std::string message) { return Error::Typed(ErrDeclined{}, std::move(message)); }

Error Reported(int exit_code, Error cause) {
  // Copied first, since the last argument below moves the cause's node out.
  std::string message = cause.message();
  return Error::Typed(ErrReported(exit_code), std::move(message), std::move(cause));
}

Error Reported(int exit_code) { return Error::Typed(ErrReported(exit_code), "reported"); }

bool IsInterrupted(const Error& err) { return EndingOf(err) == Ending::kInterrupted; }

bool IsDeclined(const Error& err) { return EndingOf(err) == Ending::kDeclined; }

// Reported(2, Interrupted()) is both: ErrReported names no ending, so the walk reaches
// kInterrupted, while ReportedExitCode gives 2.
bool IsOutcome(const Error& err) { return IsInterrupted(err) || IsDeclined(err) || ReportedExitCode(err) >= 0; }

int ReportedExitCode(const Error& err) {
  const auto* reported = as<ErrReported>(err);
  return reported != nullptr ? reported->ExitCode : -1;
}

}  // namespace nimbrel::shared
