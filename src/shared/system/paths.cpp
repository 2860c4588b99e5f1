#include "shared/system/paths.h"

#include "shared/text/errno_text.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace nimbrel::shared::system {

std::string TempDir() {
  const char* dir = std::getenv("TMPDIR");
  if (dir != nullptr && *dir != '\0') return dir;
  return "/tmp";
}

std::string HomeDir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
  return "/";
}

Status MkdirAll(const std::string& path, unsigned mode) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Ok();
    return Fail("mkdir " + path + ": not a directory");
  }
  const auto last_char = path.find_last_not_of('/');
  const auto slash = last_char == std::string::npos ? std::string::npos : path.rfind('/', last_char);
  if (slash != std::string::npos && slash > 0) {
    if (auto parent = MkdirAll(path.substr(0, slash), mode); !parent) return parent;
  }
  if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
    return Fail("mkdir " + path + ": " + text::ErrnoText(errno));
  }
  return Ok();
}

}  // namespace nimbrel::shared::system
