#pragma once
// Where a component's own messages go: the terminal toolkit unless it was
// given another reporter (silent runs, tests). Components that print take
// one of these instead of writing to the terminal themselves.

#include <memory>
#include <string_view>

#include "shared/ui/terminal.h"

namespace nimbrel::shared::ui {

class Reporter {
 public:
  virtual ~Reporter() = default;
  // Plain text, as it is.
  virtual void Print(std::string_view text) = 0;
  // A prefixed message line.
  virtual void Message(MessageKind kind, std::string_view text) = 0;
};

// The terminal toolkit: the one printer.
std::shared_ptr<Reporter> TerminalReporter();
// Says nothing.
std::shared_ptr<Reporter> SilentReporter();

}  // namespace nimbrel::shared::ui
