/*
 * Chooses the prompter the whole process uses: an atomic pointer, swapped by guards, wins over a
 * terminal prompter built on first use.
 */
#include "shared/ui/prompter.h"

#include <atomic>

#include "shared/ui/terminal_prompter.h"

namespace nimbrel::shared::ui {

namespace {

std::atomic<Prompter*> installed{nullptr};

Prompter& TerminalOne() {
  static TerminalPrompter prompter;
  return prompter;
}

}  // namespace

Prompter& CurrentPrompter() {
  Prompter* prompter = installed.load();
  return prompter != nullptr ? *prompter : TerminalOne();
}

// Nested guards must end in reverse order, since each one puts back what it replaced.
ScopedPrompter::ScopedPrompter(Prompter* prompter) : previous_(installed.exchange(prompter)) {}

ScopedPrompter::~ScopedPrompter() { installed.store(previous_); }

}  // namespace nimbrel::shared::ui
