#pragma once
// The keyboard in raw mode: one key at a time, no echo, Ctrl+C as a key.
// The terminal's previous mode comes back on every way out: when the guard
// ends, when Restore() is called, and when a SIGINT/SIGTERM/SIGHUP arrives
// while a key is awaited (the read then fails as an interruption).

#include <termios.h>

#include <memory>
#include <string>

#include "shared/context/signals.h"
#include "shared/error/error.h"
#include "shared/ui/key_decoder.h"

namespace nimbrel::shared::ui {

class RawTerminal {
 public:
  // Fails at once (instead of waiting for keys that never come) when
  // standard input is not a terminal.
  static Result<std::unique_ptr<RawTerminal>> Open();
  ~RawTerminal();
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

  // The next key; kEndOfInput when the terminal closed; an ErrInterrupted
  // error when a signal arrived.
  Result<Key> ReadKey();
  // Puts the previous mode back now (idempotent).
  void Restore();

 private:
  RawTerminal(int fd, const termios& saved, std::unique_ptr<SignalSubscription> signals);
  int fd_;
  termios saved_;
  std::unique_ptr<SignalSubscription> signals_;
  bool raw_ = true;
  std::string pending_;
};

}  // namespace nimbrel::shared::ui
