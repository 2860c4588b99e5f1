#include "shared/report/error_handler.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "shared/report/hinted_error.h"
#include "shared/ui/terminal.h"

namespace nimbrel::shared::report {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

[[noreturn]] void reportCancellationAndExit() {
  ui::Println();
  ui::Info("Operation cancelled by user.");
  ExitProcess(1);
}

}  // namespace

bool IsUserInterruption(std::string_view message) {
  // Tried in this order; the longer patterns are kept for readers even though
  // "^c" alone already covers them.
  static constexpr std::array<std::string_view, 9> kPatterns = {
      "interrupted",           "interrupt",      "^c", "cluster selection failed: ^c", "selection failed: ^c",
      "confirmation failed: ^c", "operation cancelled", "user cancelled", "context canceled",
  };
  const std::string text = lower(message);
  return std::any_of(kPatterns.begin(), kPatterns.end(),
                     [&](std::string_view pattern) { return contains(text, pattern); });
}

void ErrorHandler::HandleError(const Error& err) const {
  // The error's own text says what is wrong (which branch, say); the hint
  // says what to do about it.
  if (const auto* hinted = dynamic_cast<const HintedError*>(err.kind())) {
    ui::Error(err.message());
    ui::Info(hinted->Hint());
    return;
  }
  genericReport(err);
}

void ErrorHandler::genericReport(const Error& err) const {
  const std::string& message = err.message();
  if (IsUserInterruption(message)) reportCancellationAndExit();

  if (!contains(message, "cluster create operation failed")) {
    ui::Error("❌ Operation failed\n");
    if (verbose_) {
      ui::Print(fmt::format("  Details: {}\n", message));
      ui::Print(fmt::format("  Type: {}\n", err.type_name()));
    } else {
      ui::Print(fmt::format("  Error: {}\n", message));
    }
    return;
  }

  ui::Error("❌ Failed to create cluster\n");
  if (contains(message, "exit status 1") && contains(message, "k3d cluster create")) {
    ui::Print("  Issue: k3d cluster creation failed\n");
    ui::Println();
    ui::Info("🔧 Troubleshooting steps:\n");
    ui::Print("  1. Check Docker is running: docker info\n");
    ui::Print("  2. Check available ports: lsof -i :6550\n");
    ui::Print("  3. Try with different name: nimbrel cluster create my-test\n");
    ui::Print("  4. Check k3d directly: k3d version\n");
  } else {
    ui::Print(fmt::format("  Details: {}\n", message));
  }
}

void HandleGlobalError(const std::optional<Error>& err, bool verbose) {
  if (!err) return;
  if (IsUserInterruption(err->message())) reportCancellationAndExit();
  ErrorHandler(verbose).HandleError(*err);
  ExitProcess(1);
}

bool HandleConfirmationError(const std::optional<Error>& err) {
  if (!err) return false;
  if (err->message() == "interrupted" || err->message() == "interrupt") reportCancellationAndExit();
  return false;
}

Status WrapConfirmationError(const Status& status, std::string_view context) {
  if (status) return Ok();
  HandleConfirmationError(status.error());
  return Fail(Wrap(context, status.error()));
}

void ExitProcess(int code) {
  std::fflush(nullptr);
  std::exit(code);
}

}  // namespace nimbrel::shared::report
