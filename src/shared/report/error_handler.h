#pragma once
// Where errors end: a short styled report, cancellations recognised as such.
// Nothing here ends the process: where a report closes the command, an
// already reported outcome (shared::Reported) comes back for the caller to
// pass up, and the program's main path turns it into the exit status.

#include <optional>
#include <string_view>

#include "shared/error/error.h"

namespace nimbrel::shared::report {

class ErrorHandler {
 public:
  explicit ErrorHandler(bool verbose) : verbose_(verbose) {}
  // Prints the report for `err`. For a user's cancellation (after printing
  // it) and for a failure reported earlier (printing nothing) the command is
  // over: the outcome to pass up comes back. Otherwise nothing comes back.
  std::optional<Error> HandleError(const Error& err) const;

 private:
  [[nodiscard]] std::optional<Error> genericReport(const Error& err) const;
  bool verbose_;
};

inline ErrorHandler NewErrorHandler(bool verbose) { return ErrorHandler(verbose); }

// No error: success. Otherwise the report (or the cancellation line) is
// printed and an already reported failure with status 1 comes back.
Status HandleGlobalError(const Status& status, bool verbose);

// For an interruption (by kind: the prompts return one for Ctrl+C): prints
// the cancellation and returns the outcome that ends the command. Otherwise
// nothing.
std::optional<Error> HandleConfirmationError(const Error& err);
// HandleConfirmationError first; then success for no error, else "context: cause".
Status WrapConfirmationError(const Status& status, std::string_view context);

}  // namespace nimbrel::shared::report
