#pragma once
// Everything the program prints goes to stdout through this one object, so
// spinner frames and messages never interleave mid-line.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel::shared::ui {

// The kinds of prefixed message lines.
enum class MessageKind { kInfo, kSuccess, kWarning, kError, kDebug };

class Terminal {
 public:
  static Terminal& Get();

  // Colour is on when stdout is a terminal, NO_COLOR is unset or empty and
  // TERM is not "dumb". Decided once at start-up; tests may override.
  [[nodiscard]] bool ColorEnabled() const { return color_; }
  [[nodiscard]] bool IsTerminal() const { return is_terminal_; }
  // Cursor movement and line erasing (spinner frames, prompts redrawn in
  // place) work: stdout is a terminal and TERM is not "dumb".
  [[nodiscard]] bool CursorControl() const { return cursor_control_; }

  // Writes text as it is (plain line: the caller adds any newline).
  void Write(std::string_view text);

  // Standard output is kept for one machine-readable document (`--output
  // json`): from now on everything else (messages, reports, prompts) goes to
  // standard error, with the colour and cursor control standard error
  // allows, and WriteDocument alone writes to standard output. A sink, when
  // set, receives both.
  void KeepStdoutForDocument();
  void WriteDocument(std::string_view text);
  // A document has been written: the run has given its one answer.
  [[nodiscard]] bool DocumentWritten() const;
  // Writes text followed by "\n".
  void Println(std::string_view text = {});

  // Prefixed message lines: badge, one space, the message (its own trailing
  // newlines are not doubled; continuation lines are indented under the text).
  void Info(std::string_view message);
  void Success(std::string_view message);
  void Warning(std::string_view message);
  void Error(std::string_view message);
  void Debug(std::string_view message);
  // The prefixed message as it would be written, final newline included.
  [[nodiscard]] std::string Format(MessageKind kind, std::string_view message) const;

  // Redirects output (tests). Returns the previous sink; an empty sink means stdout.
  using Sink = std::function<void(std::string_view)>;
  Sink SetSink(Sink sink);
  void SetColor(bool color) { color_ = color; }
  // A pretended terminal is a capable one; SetCursorControl(false) after it
  // pretends a dumb one.
  void SetIsTerminal(bool is_terminal) {
    is_terminal_ = is_terminal;
    cursor_control_ = is_terminal;
  }
  void SetCursorControl(bool cursor_control) { cursor_control_ = cursor_control; }

  // The errno of the first failed write to standard output (a full disk, a
  // closed descriptor, a pipe whose reader has gone); 0 while every write
  // succeeded.
  [[nodiscard]] int WriteError() {
    std::lock_guard lock(mutex_);
    return write_error_;
  }
  // Called once, with the errno, when standard output first fails: the
  // program stops its run there (what it prints can no longer be seen).
  // Runs under the terminal's lock on whichever thread wrote; it must not
  // block nor print.
  using FailureHandler = std::function<void(int err)>;
  void SetFailureHandler(FailureHandler handler) {
    std::lock_guard lock(mutex_);
    on_failure_ = std::move(handler);
  }
  // Standard output is known to be unwritable before anything failed (its
  // pipe's reader has gone): taken as a failed write with `err`.
  void OutputLost(int err) {
    std::lock_guard lock(mutex_);
    failed(err);
  }

  // Serialises multi-part writes (spinners).
  std::recursive_mutex& mutex() { return mutex_; }

 private:
  Terminal();
  void failed(int err);
  void decideCapabilities(int fd);
  void writeStdout(std::string_view text);
  // Read without the lock by spinners and prompts on their own threads while
  // the command may still hand standard output to a document.
  std::atomic<bool> color_ = false;
  std::atomic<bool> is_terminal_ = false;
  std::atomic<bool> cursor_control_ = false;
  std::atomic<bool> messages_to_stderr_ = false;
  bool document_written_ = false;
  Sink sink_;
  int write_error_ = 0;
  FailureHandler on_failure_;
  mutable std::recursive_mutex mutex_;
};

// Convenience free functions on Terminal::Get().
void Info(std::string_view message);
void Success(std::string_view message);
void Warning(std::string_view message);
void Error(std::string_view message);
void Debug(std::string_view message);
void Print(std::string_view text);    // plain, as is
void Println(std::string_view text = {});  // plain, plus newline

}  // namespace nimbrel::shared::ui
