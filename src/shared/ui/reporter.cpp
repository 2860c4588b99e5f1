/*
 * Implements two interchangeable reporters: one sends text and formatted messages to the shared
 * terminal, the other discards both. Each accessor keeps its object in a function-local static,
 * which C++ initialises once even under concurrent calls, so callers share one instance.
 */
#include "shared/ui/reporter.h"

namespace nimbrel::shared::ui {
namespace {

class TerminalReporterImpl final : public Reporter {
 public:
  void Print(std::string_view text) override { Terminal::Get().Write(text); }
  void Message(MessageKind kind, std::string_view text) override {
    Terminal& terminal = Terminal::Get();
    terminal.Write(terminal.Format(kind, text));
  }
};

class SilentReporterImpl final : public Reporter {
 public:
  void Print(std::string_view /*text*/) override {}
  void Message(MessageKind /*kind*/, std::string_view /*text*/) override {}
};

}  // namespace

std::shared_ptr<Reporter> TerminalReporter() {
  static const auto kReporter = std::make_shared<TerminalReporterImpl>();
  return kReporter;
}

std::shared_ptr<Reporter> SilentReporter() {
  static const auto kReporter = std::make_shared<SilentReporterImpl>();
  return kReporter;
}

}  // namespace nimbrel::shared::ui
