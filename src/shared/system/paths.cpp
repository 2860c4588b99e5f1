/*
 * Finds the temporary and home directories from the environment, with fallbacks, and creates
 * directories along with their parents. A variable set to an empty string counts as unset.
 */
#include "shared/system/paths.h"

#include "shared/text/errno_text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace nimbrel::shared::system {

std::string TempDir() {
  const char* dir = std::getenv("TMPDIR");
  if (dir != nullptr && *dir != '\0') return dir;
  return "/tmp";
}

// The first entry with this uid and a non-empty home wins; a line without exactly seven fields is
// passed over.
std::optional<std::string> PasswdHomeDir(std::string_view passwd, unsigned uid) {
  const std::string wanted = std::to_string(uid);
  while (!passwd.empty()) {
    const size_t end = passwd.find('\n');
    std::string_view line = passwd.substr(0, end);
    passwd = end == std::string_view::npos ? std::string_view() : passwd.substr(end + 1);
    // name:password:uid:gid:gecos:home:shell
    std::vector<std::string_view> fields;
    // Empty fields keep their place, so "a:x:5::g:/h:/s" still splits into seven, with the home at
    // index 5.
    for (size_t start = 0;;) {
      const size_t colon = line.find(':', start);
      fields.push_back(line.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
      if (colon == std::string_view::npos) break;
      start = colon + 1;
    }
    if (fields.size() == 7 && fields[2] == wanted && !fields[5].empty()) return std::string(fields[5]);
  }
  return std::nullopt;
}

std::string HomeDir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  std::ifstream file("/etc/passwd");
  const std::string passwd((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // If the file cannot be read, passwd is empty, no entry matches and the result is "/".
  return PasswdHomeDir(passwd, ::getuid()).value_or("/");
}

Status MkdirAll(const std::string& path, unsigned mode) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Ok();
    return Fail("mkdir " + path + ": not a directory");
  }
  // Trailing slashes must not count as a level: in "/a/b/" the last other character is at 3, the
  // slash before it at 2, and the parent is "/a".
  const auto last_char = path.find_last_not_of('/');
  const auto slash = last_char == std::string::npos ? std::string::npos : path.rfind('/', last_char);
  if (slash != std::string::npos && slash > 0) {
    if (auto parent = MkdirAll(path.substr(0, slash), mode); !parent) return parent;
  }
  // EEXIST is let through because another process may create the directory between the stat above
  // and this call.
  if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
    return Fail("mkdir " + path + ": " + text::ErrnoText(errno));
  }
  return Ok();
}

}  // namespace nimbrel::shared::system
