#include "shared/ui/raw_terminal.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "shared/error/outcome.h"
#include "shared/text/errno_text.h"

namespace nimbrel::shared::ui {

namespace {

// How long to wait for the rest of an escape sequence before taking a lone ESC.
constexpr int kSequenceWaitMs = 50;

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

  // Subscribed before the switch, so a signal can never find the terminal
  // raw with nobody to put it back.
  auto signals = std::make_unique<SignalSubscription>();
  if (::tcsetattr(fd, TCSANOW, &raw) != 0) {
    const int error = errno;
    return Fail(std::string("cannot prompt: cannot switch the terminal to raw mode: ") + text::ErrnoText(error));
  }
  return std::unique_ptr<RawTerminal>(new RawTerminal(fd, saved, std::move(signals)));
}

RawTerminal::RawTerminal(int fd, const termios& saved, std::unique_ptr<SignalSubscription> signals)
    : fd_(fd), saved_(saved), signals_(std::move(signals)) {}

RawTerminal::~RawTerminal() { Restore(); }

void RawTerminal::Restore() {
  if (!raw_) return;
  raw_ = false;
  ::tcsetattr(fd_, TCSANOW, &saved_);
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
    // Wait for a key or a signal (SIGTERM, SIGHUP, or SIGINT sent by kill:
    // in raw mode Ctrl+C arrives as a key).
    std::array<pollfd, 2> waiters{{{fd_, POLLIN, 0}, {signals_->ReadyFd(), POLLIN, 0}}};
    if (::poll(waiters.data(), waiters.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return Fail(std::string("failed to wait for the terminal: ") + text::ErrnoText(errno));
    }
    if (signals_->TryReceive()) {
      Restore();
      return Fail(Interrupted());
    }
    if ((waiters[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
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
