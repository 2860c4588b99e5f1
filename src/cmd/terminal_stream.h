#pragma once
// An ostream that writes through the Terminal, so help text from the
// command-line layer and our own output share one ordered channel.

#include <ostream>
#include <streambuf>
#include <string>

namespace nimbrel::cmd {

class TerminalStreamBuf : public std::streambuf {
 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
};

class TerminalStream : public std::ostream {
 public:
  TerminalStream() : std::ostream(&buf_) {}

 private:
  TerminalStreamBuf buf_;
};

}  // namespace nimbrel::cmd
