#include "shared/exec/program_lookup.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "shared/exec/child_process.h"

namespace nimbrel::shared::exec {
namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// PATH as execvp reads it: unset means the system's default search path.
std::string SearchPath() {
  if (const char* path = std::getenv("PATH")) return path;
  const size_t n = ::confstr(_CS_PATH, nullptr, 0);
  std::string fallback(n, '\0');
  if (n > 0) ::confstr(_CS_PATH, fallback.data(), n);
  if (!fallback.empty() && fallback.back() == '\0') fallback.pop_back();
  return fallback;
}

// Gives the terminal back to our own process group. We may be in the
// background of the terminal at that moment, so SIGTTOU (which would stop us)
// is ignored around the call and its disposition restored after. Without
// the ignore in place the call is not tried: it would stop us.
bool ReclaimTerminal(int tty) {
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  if (::sigaction(SIGTTOU, &ignore, &previous) != 0) return false;
  const bool reclaimed = ::tcsetpgrp(tty, ::getpgrp()) == 0;
  const bool restored = ::sigaction(SIGTTOU, &previous, nullptr) == 0;
  return reclaimed && restored;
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

int RunAttached(const Context& ctx, const std::string& command, const std::vector<std::string>& args,
                const std::string& dir) {
  if (ctx.done()) return -1;
  const auto path = LookPath(command);
  if (!path) return -1;

  SpawnRequest request;
  request.path = *path;
  request.argv.push_back(command);
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.stdio = SpawnRequest::Stdio::kTerminal;
  request.dir = dir;
  // Hand the terminal over only when it is ours to give.
  const bool foreground = ::isatty(STDIN_FILENO) == 1 && ::tcgetpgrp(STDIN_FILENO) == ::getpgrp();
  if (foreground) request.foreground_tty = STDIN_FILENO;

  auto child = ChildProcess::Start(request);
  if (!child) return -1;
  const ChildExit exit = child->Wait(ctx);
  // A terminal we cannot take back leaves every later prompt in the
  // background: reported as a failed run.
  if (foreground && !ReclaimTerminal(STDIN_FILENO)) return -1;
  return WIFEXITED(exit.wait_status) ? WEXITSTATUS(exit.wait_status) : -1;
}

}  // namespace nimbrel::shared::exec
