#pragma once
// Where errors end: a short styled report, cancellations recognised as such,
// and the process exit for failures nothing above can handle.

#include <optional>
#include <string>
#include <string_view>

#include "shared/error/error.h"

namespace nimbrel::shared::report {

class ErrorHandler {
 public:
  explicit ErrorHandler(bool verbose) : verbose_(verbose) {}
  // Prints the report for `err`; ends the process (status 1) for a user's cancellation.
  void HandleError(const Error& err) const;

 private:
  void genericReport(const Error& err) const;
  bool verbose_;
};

inline ErrorHandler NewErrorHandler(bool verbose) { return ErrorHandler(verbose); }

// True when the text names an interruption by the user (Ctrl+C, a cancelled context...).
bool IsUserInterruption(std::string_view message);

// Reports `err` and ends the process with status 1; returns only when there is no error.
void HandleGlobalError(const std::optional<Error>& err, bool verbose);
inline void HandleGlobalError(const Status& status, bool verbose) {
  if (!status) HandleGlobalError(std::optional<Error>(status.error()), verbose);
}

// For an interrupted confirmation ("interrupted"/"interrupt"): reports the
// cancellation and ends the process. Otherwise returns false.
bool HandleConfirmationError(const std::optional<Error>& err);
// HandleConfirmationError first; then nothing for no error, else "context: cause".
Status WrapConfirmationError(const Status& status, std::string_view context);

// Ends the process with `code` after flushing what was printed.
[[noreturn]] void ExitProcess(int code);

}  // namespace nimbrel::shared::report
