/*
 * Resolves a program name to a path that can be run. A name with a slash is only checked; a bare
 * one is tried in the directories of the search path in order, and the first executable file wins.
 */
#include "shared/exec/program_lookup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace nimbrel::shared::exec {
namespace {

// Directories are ruled out because their execute bit means search permission, so access alone
// would accept them.
bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// PATH as execvp reads it: unset means the system's default search path.
std::string SearchPath() {
  if (const char* path = std::getenv("PATH")) return path;
  // The size confstr returns counts the terminating null, which is dropped again below.
  const size_t n = ::confstr(_CS_PATH, nullptr, 0);
  std::string fallback(n, '\0');
  if (n > 0) ::confstr(_CS_PATH, fallback.data(), n);
  if (!fallback.empty() && fallback.back() == '\0') fallback.pop_back();
  return fallback;
}

}  // namespace

std::optional<std::string> LookPath(const std::string& name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string::npos) {
    if (IsExecutableFile(name)) return name;
    return std::nullopt;
  }
  const std::string path = SearchPath();
  size_t begin = 0;
  for (;;) {
    const size_t end = path.find(':', begin);
    // For the last entry end is npos, so substr takes the rest.
    const std::string_view dir = std::string_view(path).substr(begin, end == std::string::npos ? end : end - begin);
    // An empty entry means the current directory.
    std::string candidate(dir.empty() ? std::string_view(".") : dir);
    candidate += '/';
    candidate += name;
    if (IsExecutableFile(candidate)) return candidate;
    if (end == std::string::npos) return std::nullopt;
    begin = end + 1;
  }
}

}  // namespace nimbrel::shared::exec
