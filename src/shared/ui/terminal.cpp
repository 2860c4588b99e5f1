#include "shared/ui/terminal.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "shared/files/write_all.h"
#include "shared/ui/style.h"

namespace nimbrel::shared::ui {

namespace {

struct Badge {
  std::string_view text;
  std::string_view badge_codes;
  std::string_view text_codes;
};

// The badges are padded so that all but INFO have the same width.
constexpr Badge kBadges[] = {
    {" INFO ", "30;46", "96"},
    {" SUCCESS ", "30;42", "32"},
    {" WARNING ", "30;43", "33"},
    {"  ERROR  ", "30;101", "91"},
    {"  DEBUG  ", "30;100", "90"},
};

// A dumb terminal shows escape sequences as garbage: no colour, no cursor
// movement.
bool DumbTerminal() {
  const char* term = std::getenv("TERM");
  return term != nullptr && std::string_view(term) == "dumb";
}

bool DecideColor(bool is_terminal) {
  if (!is_terminal) return false;
  const char* no_color = std::getenv("NO_COLOR");
  if (no_color != nullptr && *no_color != '\0') return false;
  return !DumbTerminal();
}

}  // namespace

Terminal& Terminal::Get() {
  static Terminal terminal;
  return terminal;
}

Terminal::Terminal() { decideCapabilities(STDOUT_FILENO); }

// What the descriptor the messages go to can show.
void Terminal::decideCapabilities(int fd) {
  is_terminal_ = ::isatty(fd) == 1;
  color_ = DecideColor(is_terminal_);
  cursor_control_ = is_terminal_ && !DumbTerminal();
}

void Terminal::Write(std::string_view text) {
  std::lock_guard lock(mutex_);
  if (sink_) {
    sink_(text);
    return;
  }
  if (messages_to_stderr_) {
    // Nothing to report a failed write to standard error on.
    static_cast<void>(files::WriteAll(STDERR_FILENO, text));
    return;
  }
  writeStdout(text);
}

void Terminal::KeepStdoutForDocument() {
  std::lock_guard lock(mutex_);
  messages_to_stderr_ = true;
  decideCapabilities(STDERR_FILENO);
}

void Terminal::WriteDocument(std::string_view text) {
  std::lock_guard lock(mutex_);
  document_written_ = true;
  if (sink_) return sink_(text);
  writeStdout(text);
}

bool Terminal::DocumentWritten() const {
  std::lock_guard lock(mutex_);
  return document_written_;
}

void Terminal::writeStdout(std::string_view text) {
  // Straight to the descriptor: no buffer, so our lines and those of child
  // processes sharing the terminal appear in the order they were written.
  // After a failure nothing more is written; the first one is kept for the
  // program's exit status.
  if (write_error_ != 0) return;
  if (const int err = files::WriteAll(STDOUT_FILENO, text); err != 0) failed(err);
}

void Terminal::failed(int err) {
  if (write_error_ != 0) return;
  write_error_ = err;
  if (on_failure_) on_failure_(err);
}

void Terminal::Println(std::string_view text) {
  std::string line(text);
  line.push_back('\n');
  Write(line);
}

Terminal::Sink Terminal::SetSink(Sink sink) {
  std::lock_guard lock(mutex_);
  Sink previous = std::move(sink_);
  sink_ = std::move(sink);
  return previous;
}

std::string Terminal::Format(MessageKind kind, std::string_view message) const {
  const Badge& badge = kBadges[static_cast<int>(kind)];
  while (message.ends_with('\n')) message.remove_suffix(1);

  std::string out = Sgr(badge.badge_codes, badge.text);
  out.push_back(' ');
  const std::string indent(badge.text.size() + 1, ' ');
  bool first = true;
  while (true) {
    size_t newline = message.find('\n');
    std::string_view line = message.substr(0, newline);
    if (!first) {
      out.push_back('\n');
      out.append(indent);
    }
    out.append(Sgr(badge.text_codes, line));
    first = false;
    if (newline == std::string_view::npos) break;
    message.remove_prefix(newline + 1);
  }
  out.push_back('\n');
  return out;
}

void Terminal::Info(std::string_view message) { Write(Format(MessageKind::kInfo, message)); }
void Terminal::Success(std::string_view message) { Write(Format(MessageKind::kSuccess, message)); }
void Terminal::Warning(std::string_view message) { Write(Format(MessageKind::kWarning, message)); }
void Terminal::Error(std::string_view message) { Write(Format(MessageKind::kError, message)); }
void Terminal::Debug(std::string_view message) { Write(Format(MessageKind::kDebug, message)); }

void Info(std::string_view message) { Terminal::Get().Info(message); }
void Success(std::string_view message) { Terminal::Get().Success(message); }
void Warning(std::string_view message) { Terminal::Get().Warning(message); }
void Error(std::string_view message) { Terminal::Get().Error(message); }
void Debug(std::string_view message) { Terminal::Get().Debug(message); }
void Print(std::string_view text) { Terminal::Get().Write(text); }
void Println(std::string_view text) { Terminal::Get().Println(text); }

}  // namespace nimbrel::shared::ui
