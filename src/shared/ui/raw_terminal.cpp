#include "shared/ui/raw_terminal.h"
#include "shared/text/errno_text.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace nimbrel::shared::ui {

namespace {

// How long to wait for the rest of an escape sequence before taking a lone ESC.
constexpr int kSequenceWaitMs = 50;

constexpr std::array<int, 3> kRestoringSignals = {SIGINT, SIGTERM, SIGHUP};

// State the signal handler needs; prompts run one at a time.
volatile sig_atomic_t raw_fd = -1;
termios raw_saved;
std::array<struct sigaction, kRestoringSignals.size()> previous_actions;

void RestoreOnSignal(int sig) {
  const int fd = raw_fd;
  if (fd >= 0) {
    ::tcsetattr(fd, TCSANOW, &raw_saved);
    raw_fd = -1;
  }
  // Hand the signal to whoever had it before us (usually: end the process).
  for (size_t i = 0; i < kRestoringSignals.size(); ++i) {
    if (kRestoringSignals[i] == sig) ::sigaction(sig, &previous_actions[i], nullptr);
  }
  ::raise(sig);
}

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = RestoreOnSignal;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < kRestoringSignals.size(); ++i) {
    ::sigaction(kRestoringSignals[i], &action, &previous_actions[i]);
  }
}

void RemoveSignalHandlers() {
  for (size_t i = 0; i < kRestoringSignals.size(); ++i) {
    ::sigaction(kRestoringSignals[i], &previous_actions[i], nullptr);
  }
}

}  // namespace

Result<std::unique_ptr<RawTerminal>> RawTerminal::Open() {
  const int fd = STDIN_FILENO;
  if (::isatty(fd) != 1) return Fail("cannot prompt: standard input is not a terminal");
  termios saved{};
  if (::tcgetattr(fd, &saved) != 0) {
    return Fail(std::string("cannot prompt: cannot read the terminal mode: ") + text::ErrnoText(errno));
  }
  termios raw = saved;
  // Keys arrive one by one, unechoed; Ctrl+C, Ctrl+Z and flow control arrive
  // as bytes. Output processing stays on so "\n" still starts a new line.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | ISTRIP);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;

  raw_saved = saved;
  raw_fd = fd;
  InstallSignalHandlers();
  if (::tcsetattr(fd, TCSANOW, &raw) != 0) {
    const int error = errno;
    raw_fd = -1;
    RemoveSignalHandlers();
    return Fail(std::string("cannot prompt: cannot switch the terminal to raw mode: ") + text::ErrnoText(error));
  }
  return std::unique_ptr<RawTerminal>(new RawTerminal(fd, saved));
}

RawTerminal::RawTerminal(int fd, const termios& saved) : fd_(fd), saved_(saved) {}

RawTerminal::~RawTerminal() { Restore(); }

void RawTerminal::Restore() {
  if (!raw_) return;
  raw_ = false;
  raw_fd = -1;
  ::tcsetattr(fd_, TCSANOW, &saved_);
  RemoveSignalHandlers();
}

Result<Key> RawTerminal::ReadKey() {
  while (true) {
    if (!pending_.empty()) {
      DecodedKey decoded = DecodeKey(pending_, true);
      if (decoded.used == 0) {
        // Part of a sequence: give the rest a moment to arrive.
        pollfd waiter{fd_, POLLIN, 0};
        int ready = ::poll(&waiter, 1, kSequenceWaitMs);
        if (ready <= 0) decoded = DecodeKey(pending_, false);
      }
      if (decoded.used > 0) {
        pending_.erase(0, decoded.used);
        return decoded.key;
      }
    }
    std::array<char, 64> buffer{};
    ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(std::string("failed to read from the terminal: ") + text::ErrnoText(errno));
    }
    if (n == 0) {
      if (!pending_.empty()) {
        DecodedKey decoded = DecodeKey(pending_, false);
        pending_.erase(0, decoded.used);
        return decoded.key;
      }
      return Key{KeyType::kEndOfInput, {}};
    }
    pending_.append(buffer.data(), static_cast<size_t>(n));
  }
}

}  // namespace nimbrel::shared::ui
