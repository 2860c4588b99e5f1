/*
 * Forwards stream output to the Terminal at once; no put area is set up, so nothing waits for a
 * flush.
 */
#include "cmd/terminal_stream.h"

#include <string_view>

#include "shared/ui/terminal.h"

namespace nimbrel::cmd {

TerminalStreamBuf::int_type TerminalStreamBuf::overflow(int_type ch) {
  // Eof carries no character to write; not_eof turns it into a value that means success.
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  const char c = traits_type::to_char_type(ch);
  shared::ui::Terminal::Get().Write(std::string_view(&c, 1));
  return ch;
}

std::streamsize TerminalStreamBuf::xsputn(const char* s, std::streamsize n) {
  shared::ui::Terminal::Get().Write(std::string_view(s, static_cast<size_t>(n)));
  return n;
}

}  // namespace nimbrel::cmd
