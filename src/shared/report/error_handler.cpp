#include "shared/report/error_handler.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "shared/context/context.h"
#include "shared/error/outcome.h"
#include "shared/report/hinted_error.h"
#include "shared/report/troubleshooting_error.h"
#include "shared/text/sanitize.h"
#include "shared/text/strings.h"
#include "shared/ui/terminal.h"

namespace nimbrel::shared::report {
namespace {

using text::Contains;

Error reportCancellation(const Error& err) {
  ui::Println();
  ui::Info("Operation cancelled by user.");
  return Reported(1, err);
}

bool alreadyReported(const Error& err) { return ReportedExitCode(err) >= 0; }

// Some error along the chain carries a kind: it says what it is, and its text
// (which may quote a program's output) decides nothing.
bool isTyped(const Error& err) {
  for (const Error* e = &err; e != nullptr; e = e->cause()) {
    if (e->kind() != nullptr) return true;
  }
  return false;
}
void troubleshootingReport(const TroubleshootingError& failure, std::string_view message) {
  ui::Error(fmt::format("{}\n", failure.Headline()));
  const Troubleshooting* steps = failure.Steps();
  if (steps == nullptr) {
    ui::Print(fmt::format("  Details: {}\n", message));
    return;
  }
  ui::Print(fmt::format("  Issue: {}\n", steps->Issue));
  ui::Println();
  ui::Info("🔧 Troubleshooting steps:\n");
  for (std::size_t i = 0; i < steps->Steps.size(); ++i) ui::Print(fmt::format("  {}. {}\n", i + 1, steps->Steps[i]));
}

// The texts that name a user's interruption, for errors that carry no kind.
bool namesInterruption(std::string_view message) {
  // Tried in this order; the longer patterns are kept for readers even though
  // "^c" alone already covers them.
  static constexpr std::array<std::string_view, 9> kPatterns = {
      "interrupted",
      "interrupt",
      "^c",
      "cluster selection failed: ^c",
      "selection failed: ^c",
      "confirmation failed: ^c",
      "operation cancelled",
      "user cancelled",
      "context canceled",
  };
  const std::string lowered = text::ToLower(message);
  return std::any_of(kPatterns.begin(), kPatterns.end(),
                     [&](std::string_view pattern) { return Contains(lowered, pattern); });
}

bool isUserInterruption(const Error& err) {
  return IsInterrupted(err) || (!isTyped(err) && namesInterruption(err.message()));
}

// A run stopped because nobody reads its output: nothing to tell.
bool outputClosed(const Error& err) { return EndingOf(err) == Ending::kOutputClosed; }

}  // namespace

std::optional<Error> ErrorHandler::HandleError(const Error& err) const {
  if (alreadyReported(err)) return err;
  if (outputClosed(err)) return Reported(1, err);
  // The error's own text says what is wrong (which branch, say); the hint
  // says what to do about it.
  if (const auto* hinted = dynamic_cast<const HintedError*>(err.kind())) {
    ui::Error(text::ForTerminal(err.message()));
    ui::Info(hinted->Hint());
    return std::nullopt;
  }
  return genericReport(err);
}

std::optional<Error> ErrorHandler::genericReport(const Error& err) const {
  if (isUserInterruption(err)) return reportCancellation(err);

  // The text may carry other programs' error output: no escapes reach the terminal.
  const std::string message = text::ForTerminal(err.message());
  if (const auto* troubleshooting = as<TroubleshootingError>(err)) {
    troubleshootingReport(*troubleshooting, message);
    return std::nullopt;
  }
  ui::Error("❌ Operation failed\n");
  if (verbose_) {
    ui::Print(fmt::format("  Details: {}\n", message));
    ui::Print(fmt::format("  Type: {}\n", err.type_name()));
  } else {
    ui::Print(fmt::format("  Error: {}\n", message));
  }
  return std::nullopt;
}

Status HandleGlobalError(const Status& status, bool verbose) {
  if (status) return Ok();
  const Error& err = status.error();
  if (alreadyReported(err)) return status;
  if (isUserInterruption(err)) return Fail(reportCancellation(err));
  if (auto outcome = ErrorHandler(verbose).HandleError(err)) return Fail(*outcome);
  return Fail(Reported(1, err));
}

std::optional<Error> HandleConfirmationError(const Error& err) {
  if (alreadyReported(err)) return err;
  if (outputClosed(err)) return Reported(1, err);
  if (IsInterrupted(err)) return reportCancellation(err);
  return std::nullopt;
}

Status WrapConfirmationError(const Status& status, std::string_view context) {
  if (status) return Ok();
  if (auto outcome = HandleConfirmationError(status.error())) return Fail(*outcome);
  return Fail(Wrap(context, status.error()));
}

}  // namespace nimbrel::shared::report
