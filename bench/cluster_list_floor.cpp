// The least any native program can spend on what `nimbrel cluster list`
// does: the three prerequisite programs and the k3d listing side by side,
// the listing's output printed once the checks have passed. No checks, no log, no table. bench/cluster_list.sh
// times it next to nimbrel, so that what the machine itself costs (starting
// processes) is told apart from what nimbrel adds.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>

extern char** environ;

namespace {

struct Started {
  pid_t pid = -1;
  int out = -1;
};

Started Start(const char* const* argv) {
  std::array<int, 2> fds{};
  if (::pipe(fds.data()) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  Started started;
  if (::posix_spawnp(&started.pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ) != 0) {
    started.pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  started.out = fds[0];
  return started;
}

// Reads the program's output to its end (printing it if asked) and reaps it.
bool Finish(const Started& started, bool print) {
  std::array<char, 65536> buffer;
  ssize_t n = 0;
  while ((n = ::read(started.out, buffer.data(), buffer.size())) > 0) {
    if (print) std::fwrite(buffer.data(), 1, static_cast<size_t>(n), stdout);
  }
  ::close(started.out);
  int status = 0;
  return started.pid > 0 && ::waitpid(started.pid, &status, 0) == started.pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

}  // namespace

int main() {
  static constexpr std::array<const char*, 3> kDocker{"docker", "ps", nullptr};
  static constexpr std::array<const char*, 4> kKubectl{"kubectl", "version", "--client", nullptr};
  static constexpr std::array<const char*, 3> kK3d{"k3d", "version", nullptr};
  static constexpr std::array<const char*, 6> kListing{"k3d", "cluster", "list", "--output", "json", nullptr};
  const Started listing = Start(kListing.data());
  const std::array<Started, 3> checks{Start(kDocker.data()), Start(kKubectl.data()), Start(kK3d.data())};
  bool ok = true;
  for (const Started& check : checks) ok = Finish(check, false) && ok;
  return ok && Finish(listing, true) ? 0 : 1;
}
