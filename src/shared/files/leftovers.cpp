#include "shared/files/leftovers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <fstream>
#include <optional>
#include <sstream>

#include <fmt/format.h>

#include "shared/context/context.h"
#include "shared/files/file_lock.h"

namespace nimbrel::shared::files {
namespace {

namespace fs = std::filesystem;

#ifdef __linux__
// The process start is known to the second (the boot time is), the file's
// time exactly: a start up to this much after the file still counts as
// before it.
constexpr std::time_t kStartSlack = 2;

std::optional<std::string> FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  return line;
}

// When the process started, in seconds since the epoch (Linux: its start
// in clock ticks after boot, plus the boot time).
std::optional<std::time_t> StartedAt(pid_t pid) {
  const auto stat = FirstLine(fmt::format("/proc/{}/stat", pid));
  if (!stat) return std::nullopt;
  // "pid (comm) state ...": comm may hold anything, so count after its last ')'.
  const size_t close = stat->rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat->substr(close + 1));
  std::string field;
  unsigned long long ticks = 0;
  // Field 22 (starttime) follows the 19 fields after the comm (3 to 21).
  for (int i = 0; i < 19 && fields >> field; ++i) {
  }
  if (!(fields >> ticks)) return std::nullopt;
  std::ifstream boot("/proc/stat");
  std::string key;
  long long boot_time = -1;
  while (boot >> key) {
    if (key == "btime") {
      boot >> boot_time;
      break;
    }
  }
  const long hz = ::sysconf(_SC_CLK_TCK);
  if (boot_time < 0 || hz <= 0) return std::nullopt;
  return static_cast<std::time_t>(boot_time + static_cast<long long>(ticks / static_cast<unsigned long long>(hz)));
}
#endif

// Made as "<prefix><pid>-...": the pid, or nothing for any other name.
std::optional<pid_t> RecordedPid(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return std::nullopt;
  name.remove_prefix(prefix.size());
  pid_t pid = 0;
  const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (ec != std::errc{} || pid <= 0 || end == name.data() + name.size() || *end != '-') return std::nullopt;
  return pid;
}

bool OwnedByUs(const struct stat& st) { return st.st_uid == ::geteuid(); }

void RemoveScratch(const fs::path& dir, const std::vector<std::string>& prefixes) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    for (const auto& prefix : prefixes) {
      const auto pid = RecordedPid(name, prefix);
      if (!pid) continue;
      struct stat st {};
      if (::lstat(entry.path().c_str(), &st) != 0 || !OwnedByUs(st) || RunMayStillUse(*pid, st.st_mtime)) break;
      // A link is removed itself; nothing is followed through it.
      std::error_code ignored;
      fs::remove_all(entry.path(), ignored);
      break;
    }
  }
}

void RemoveLocked(const fs::path& lock_file, const std::vector<fs::path>& files) {
  struct stat st {};
  bool any = ::lstat(lock_file.c_str(), &st) == 0;
  for (const auto& file : files) any = any || ::lstat(file.c_str(), &st) == 0;
  if (!any) return;  // nothing to look at: no lock file is made just to look
  // Held means a live run uses the files; given up, the lock file goes too.
  auto lock = LockFile(Context::Background(), lock_file, Duration::zero());
  if (!lock) return;
  for (const auto& file : files) {
    if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && OwnedByUs(st)) ::unlink(file.c_str());
  }
}

}  // namespace

std::string RunScratchPrefix(std::string_view prefix) { return fmt::format("{}{}-", prefix, ::getpid()); }

bool RunMayStillUse(pid_t pid, std::time_t made) {
  if (pid == ::getpid()) return true;
  if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
#ifdef __linux__
  struct stat proc {};
  if (::stat(fmt::format("/proc/{}", pid).c_str(), &proc) != 0) return false;
  if (proc.st_uid != ::geteuid()) return false;
  const auto name = FirstLine(fmt::format("/proc/{}/comm", pid));
  if (!name || name != FirstLine("/proc/self/comm")) return false;
  const auto started = StartedAt(pid);
  return !started || *started <= made + kStartSlack;
#else
  (void)made;
  return true;  // alive: nothing here tells whose it is, so it is kept
#endif
}

void RemoveLeftovers(const LeftoverPlaces& places) {
  if (!places.scratch_dir.empty() && !places.scratch_prefixes.empty()) {
    RemoveScratch(places.scratch_dir, places.scratch_prefixes);
  }
  if (!places.lock_file.empty()) RemoveLocked(places.lock_file, places.locked_files);
}

}  // namespace nimbrel::shared::files
