#pragma once
// System error texts as Go-built tools print them: the C library's text
// with a lower-case first letter ("no such file or directory").

#include <string>

namespace nimbrel::shared::text {

std::string ErrnoText(int errnum);

}  // namespace nimbrel::shared::text
