/*
 * Looks up the system's text for an error number and lower-cases its first letter when that is an
 * ASCII capital.
 */
#include "shared/text/errno_text.h"

#include <cstring>

#include <fmt/format.h>

namespace nimbrel::shared::text {

std::string ErrnoText(int errnum) {
#ifdef __GLIBC__
  // Thread-safe and never localised, unlike strerror.
  const char* desc = ::strerrordesc_np(errnum);
#else
  const char* desc = std::strerror(errnum);
#endif
  // strerrordesc_np returns null for a number it does not know, so 9999 becomes "errno 9999".
  std::string text = desc != nullptr ? desc : fmt::format("errno {}", errnum);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

}  // namespace nimbrel::shared::text
